/*
 * Opens a library, finds a group in it by name, reads the output format and writes rows of fields
 * for the commands. A failure is told at the place where it is found, through the Reporter or as a
 * usage error. Callers therefore add no message of their own and only test the result: an empty
 * optional, 0 or false.
 */
#include <algorithm>

#include "command_parts.hpp"
#include "output.hpp"
#include "text.hpp"

namespace corvlib {

std::optional<LibraryView> open_library(const std::string& path, Reporter& rep) {
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty()) {
        rep.error(why);
        return std::nullopt;
    }
    std::string why;
    auto lib = read_library(bytes, why);
    if (!lib) rep.error(path + ": not a valid library: " + why);
    return lib;
}

int find_group(const LibraryView& lib, const std::string& name, const std::string& lib_path,
               Reporter& rep) {
    const std::optional<std::string> wanted = utf8_to_cp437(name);
    // A name with no CP437 form can match no group, so the loop is skipped and the message below
    // follows.
    for (int g = 1; g <= lib.group_count && wanted; ++g)
        if (right_trim(lib.group_names[g]) == right_trim(*wanted)) return g;
    // The names there are, so that nobody has to guess how the library spells them.
    std::string groups;
    for (int g = 1; g <= lib.group_count; ++g)
        groups += (g > 1 ? ", \"" : "\"") + cp437_to_utf8(right_trim(lib.group_names[g])) + "\"";
    rep.error(lib_path + ": no group named \"" + name + "\"" +
              (lib.group_count ? "; its groups are " + groups : "; it has no groups"));
    return 0;
}

bool read_format(const Parsed& p, bool& csv, std::ostream& err) {
    csv = false;
    auto f = p.values.find("--format");
    if (f == p.values.end()) return true;
    if (f->second != "tsv" && f->second != "csv") {
        usage_error(err, "--format is tsv or csv, not \"" + f->second + "\"");
        return false;
    }
    csv = f->second == "csv";
    return true;
}

void write_row(std::ostream& out, const std::vector<std::string>& fields, bool csv) {
    // The separator goes before each field but the first, and csv_field() is applied in CSV only;
    // tab-separated fields go out as they are.
    for (std::size_t i = 0; i < fields.size(); ++i)
        out << (i ? (csv ? "," : "\t") : "") << (csv ? csv_field(fields[i]) : fields[i]);
    out << "\n";
}

} // namespace corvlib
