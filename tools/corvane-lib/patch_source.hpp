// One patch named on the command line, FILE[:PATCH], for `show`, `diff` and `similar`: the
// file (a library, or a SysEx or MIDI file of K1 dumps) read as a list of patches, and the
// patch picked from it by GROUP:POS, #RECORD or its exact name. The splitting and the picking
// are pure, so that every way of naming a patch is tested as a table; only load_patches reads.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command_parts.hpp"
#include "library/library_format.hpp"
#include "library/single_params.hpp"

namespace corvlib {

struct SourcePatch {
    int record = 0;        // a library's record number; in a SysEx file, the single's place 1..
    std::string group{};   // CP437, trailing blanks cut; empty in a SysEx file
    int position = 0;      // the list position, as `list` prints it; 0 in a SysEx file
    std::string name{};    // CP437, trailing blanks cut
    std::string comment{}; // CP437, trailing blanks cut
    library::PatchRecord data{};
};

struct PatchSource {
    std::string path{};
    bool library = false;
    std::vector<SourcePatch> patches{}; // a library's in list order; a SysEx file's in file order
};

// FILE[:PATCH]. FILE may hold colons of its own: the argument is the file when it names one,
// else the longest part before a colon that does; when none does, the part before the first
// colon, so that the error names what was meant as the file.
struct PatchArg {
    std::string file{};
    std::optional<std::string> patch{};
};
PatchArg split_patch_arg(const std::string& arg,
                         const std::function<bool(const std::string&)>& exists);
// The same against the file system, where "-" (standard input) is a file.
PatchArg split_patch_arg(const std::string& arg);

// The patch PATCH names in `source`: #N is record N (a SysEx file's N-th single); GROUP:POS the
// patch at list position POS, which lies in group GROUP; anything else a patch's exact name (UTF-8,
// trailing blanks not counted). No PATCH names the one patch of a file that holds one. Nothing,
// with the reason in `why`, for a patch that is not there, and for a name several patches share,
// listing them.
const SourcePatch* pick_patch(const PatchSource& source, const std::optional<std::string>& patch,
                              std::string& why);

// How a patch is named back to the user, UTF-8: `Lib.K1:Pads:4 "Pad 01"`, `bank.syx:#3 "Rim"`.
std::string patch_label(const PatchSource& source, const SourcePatch& p);

// Reads FILE as a library, else as K1 dumps. Nothing, with the reason told on `rep`, when it is
// neither or holds no patch.
std::optional<PatchSource> load_patches(const std::string& path, Reporter& rep);

// Both: FILE[:PATCH] read and picked; nothing, with the reason on `rep`. `source` keeps the file.
const SourcePatch* load_patch_arg(const std::string& arg, std::optional<PatchSource>& source,
                                  Reporter& rep);

// The patch's parameters, its waves named as the K1 names them.
std::vector<library::Param> patch_params(const library::PatchRecord& data);

} // namespace corvlib
