/*
 * Turns a command-line argument into one patch of a file. load_patch_arg splits the argument,
 * load_patches reads the file into a flat list, trying it as a library before trying it as K1
 * dumps, and pick_patch searches that list by record, group and position, or name. Both kinds of
 * file end up in the same list, so the search differs little between them. The patch handed back
 * is a pointer into the list, so the PatchSource must outlive it and its patches must not be
 * moved.
 */
#include "patch_source.hpp"

#include <algorithm>

#include "library/wave_names.hpp"
#include "output.hpp"
#include "smf.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

// A number of at most nine digits (more can name no record), or nothing.
std::optional<int> small_number(const std::string& t) {
    // all_of is true for an empty text, so that case is refused first; nine digits give at most
    // 999999999, which fits an int, so stoi cannot throw here.
    if (t.empty() || t.size() > 9 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(t);
}

std::string names_of(const PatchSource& source, const std::vector<const SourcePatch*>& ps) {
    std::string out;
    for (const SourcePatch* p : ps) out += (out.empty() ? "" : ", ") + patch_label(source, *p);
    return out;
}

// A search rather than an index, because a library's patches stand in list order and record 1 may
// be anywhere among them.
const SourcePatch* by_record(const PatchSource& source, int n, std::string& why) {
    for (const SourcePatch& p : source.patches)
        if (p.record == n) return &p;
    why = source.path + ": no record " + std::to_string(n) + " (" +
          (source.library ? "its records are" : "its singles are") + " 1 to " +
          std::to_string(source.patches.size()) + ")";
    return nullptr;
}

} // namespace

PatchArg split_patch_arg(const std::string& arg,
                         const std::function<bool(const std::string&)>& exists) {
    if (exists(arg)) return {arg, std::nullopt};
    // Goes from the last colon to the first, so the longest existing file wins: with only Lib.K1
    // on disk, "Lib.K1:Pads:4" tries "Lib.K1:Pads", then gives Lib.K1 and "Pads:4". Stopping at
    // position 0 keeps the file part from being empty and at - 1 from wrapping round.
    for (std::size_t at = arg.rfind(':'); at != std::string::npos && at > 0;
         at = arg.rfind(':', at - 1)) {
        const std::string file = arg.substr(0, at);
        if (exists(file)) return {file, arg.substr(at + 1)};
    }
    const std::size_t first = arg.find(':');
    if (first == std::string::npos || first == 0) return {arg, std::nullopt};
    return {arg.substr(0, first), arg.substr(first + 1)};
}

PatchArg split_patch_arg(const std::string& arg) {
    return split_patch_arg(
        arg, [](const std::string& file) { return file == "-" || output_exists(file); });
}

// Tries #RECORD, then GROUP:POS, then the name, and returns the first form that settles it; `why`
// is set only when the result is null.
const SourcePatch* pick_patch(const PatchSource& source, const std::optional<std::string>& patch,
                              std::string& why) {
    const std::size_t count = source.patches.size();
    if (!patch) {
        if (count == 1) return &source.patches[0];
        why = source.path +
              (count == 0 ? ": holds no patch"
                          : " holds " + count_of(static_cast<long long>(count), "patch") +
                                ": name one as FILE:" + (source.library ? "GROUP:POS, FILE:" : "") +
                                "#RECORD or FILE:NAME");
        return nullptr;
    }
    const std::string& text = *patch;
    if (text.size() > 1 && text[0] == '#') {
        // Once the digits parse, the answer is final: a patch whose name is "#12" cannot be picked
        // by that name, while "#12a" is still looked up as one.
        if (const auto n = small_number(text.substr(1))) return by_record(source, *n, why);
    }

    // GROUP:POS, when GROUP is a group of the library; else the text may still be a name.
    std::string group_why;
    // The last colon is the one that counts, so a group name may hold colons: "A:B:4" is position
    // 4 of group "A:B".
    const std::size_t colon = text.rfind(':');
    const auto position =
        colon == std::string::npos ? std::nullopt : small_number(text.substr(colon + 1));
    if (source.library && position) {
        const auto group = utf8_to_cp437(text.substr(0, colon));
        int low = 0, high = 0;
        for (const SourcePatch& p : source.patches) {
            if (!group || p.group != right_trim(*group)) continue;
            if (p.position == *position) return &p;
            // A low of 0 means no patch of the group has been met. For a group at positions 5 to
            // 7, asking for 9 leaves low 5 and high 7 for the message.
            low = low == 0 ? p.position : std::min(low, p.position);
            high = std::max(high, p.position);
        }
        if (low != 0)
            group_why = source.path + ": group \"" + text.substr(0, colon) +
                        "\" holds list positions " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not " + std::to_string(*position);
    }

    std::vector<const SourcePatch*> named;
    if (const auto name = utf8_to_cp437(text))
        for (const SourcePatch& p : source.patches)
            if (p.name == right_trim(*name)) named.push_back(&p);
    // The name is tried even after a GROUP:POS miss, since a patch name may look like one;
    // group_why is told only if no name matches either.
    if (named.size() == 1) return named[0];
    if (named.size() > 1)
        why = source.path + ": " + std::to_string(named.size()) + " patches are named \"" + text +
              "\": " + names_of(source, named) + "; name one by " +
              (source.library ? "GROUP:POS or " : "") + "#RECORD";
    else if (!group_why.empty())
        why = group_why;
    else
        why = source.path + ": no patch named \"" + text + "\"";
    return nullptr;
}

std::string patch_label(const PatchSource& source, const SourcePatch& p) {
    const std::string place = source.library
                                  ? cp437_to_utf8(p.group) + ":" + std::to_string(p.position)
                                  : "#" + std::to_string(p.record);
    return source.path + ":" + place + " \"" + cp437_to_utf8(p.name) + "\"";
}

std::optional<PatchSource> load_patches(const std::string& path, Reporter& rep) {
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty()) {
        rep.error(why);
        return std::nullopt;
    }
    PatchSource source{.path = path};
    std::string not_library;
    // The reason in not_library is held back, as the bytes may still be K1 dumps.
    if (const auto lib = read_library(bytes, not_library)) {
        source.library = true;
        // Groups count from 1, and each ends where the next starts, so group_start needs an entry
        // past the last group too.
        for (int g = 1; g <= lib->group_count; ++g)
            for (int pos = lib->group_start[g]; pos < lib->group_start[g + 1]; ++pos) {
                const int r = lib->patch_index[pos];
                const Entry& e = lib->records[r];
                source.patches.push_back({r, right_trim(lib->group_names[g]), pos,
                                          right_trim(e.name), right_trim(e.comment), e.data});
            }
        return source;
    }
    std::string refusal;
    const ReadResult found = read_patch_input(bytes, refusal);
    // When the bytes are refused as dumps as well, the user is told why they are no library.
    if (!refusal.empty()) {
        rep.error(path + ": not a valid library: " + not_library);
        return std::nullopt;
    }
    // Only what makes a dump unusable: a value outside the K1's range is shown as such.
    for (const Diagnostic& d : found.errors)
        rep.error(path + ": offset " + std::to_string(d.offset) + ": " + d.text);
    // The errors are all told before giving up, including the counts of those not listed one by
    // one, so one run shows the whole extent.
    for (const Unshown& u : found.unshown)
        if (u.error) rep.error(path + ": " + std::to_string(u.count) + " more " + u.kind);
    if (rep.errors) return std::nullopt;
    for (const FoundPatch& f : found.patches) {
        // The name is the first name_width bytes of the record and has no terminator to rely on,
        // hence the explicit length.
        const std::string name(reinterpret_cast<const char*>(f.data.data()), library::name_width);
        source.patches.push_back({f.number, "", 0, right_trim(name), "", f.data});
    }
    if (source.patches.empty()) {
        rep.error(path + ": no K1 single in it");
        return std::nullopt;
    }
    return source;
}

// `source` stays filled when only the picking fails; the pointer returned is into it, so the
// caller keeps it as long as the patch is used.
const SourcePatch* load_patch_arg(const std::string& arg, std::optional<PatchSource>& source,
                                  Reporter& rep) {
    const PatchArg a = split_patch_arg(arg);
    source = load_patches(a.file, rep);
    if (!source) return nullptr;
    std::string why;
    const SourcePatch* p = pick_patch(*source, a.patch, why);
    if (!p) rep.error(why);
    return p;
}

std::vector<library::Param> patch_params(const library::PatchRecord& data) {
    // Built on the first call and kept for later ones; the table comes first because the names are
    // made from it.
    static const std::string table = library::wave_names_table();
    static const auto names = library::wave_names_from_table(table, library::wave_name_width);
    return library::decode_single(data, names);
}

} // namespace corvlib
