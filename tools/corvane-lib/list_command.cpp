// `list`: every patch of a library in list order, one line a patch.
#include "commands.hpp"
#include "library/patch_kind.hpp"
#include "library/wave_names.hpp"
#include "text.hpp"

namespace corvlib {

// The output format is checked before the library is opened, so a bad option ends as a usage error
// without any file being read.
int list_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& out = call.out;
    Reporter rep{call.err};
    bool csv = false;
    if (!read_format(p, csv, call.err)) return status_usage;
    auto lib = open_library(p.positional[0], rep);
    if (!lib) return status_failure;
    // --kind: the patch's kind (docs/patch-kinds.md) as a last column.
    const bool kind = p.has("--kind");
    auto line = [&](std::vector<std::string> fields, const std::string& last) {
        if (kind) fields.push_back(last);
        write_row(out, fields, csv);
    };
    line({"group", "position", "record", "name", "att", "sus", "tun", "primary", "primary_name",
          "secondary", "secondary_name", "comment"},
         "kind");
    // Groups count from 1, and each holds the half-open run from its own start to the next
    // group's: starts 3 and 5 give positions 3 and 4, equal starts give no row. The last group too
    // needs an entry after it in group_start.
    for (int g = 1; g <= lib->group_count; ++g)
        for (int pos = lib->group_start[g]; pos < lib->group_start[g + 1]; ++pos) {
            int r = lib->patch_index[pos];
            const Entry& e = lib->records[r];
            // Stored bytes become the numbers a user knows: tun 128 prints as 0 and 116 as -12,
            // and a stored wave 0 as wave 1.
            line({cp437_to_utf8(right_trim(lib->group_names[g])), std::to_string(pos),
                  std::to_string(r), cp437_to_utf8(right_trim(e.name)), std::to_string(e.att),
                  std::to_string(e.sus), std::to_string(int{e.tun} - 128),
                  std::to_string(e.primary + 1), cp437_to_utf8(library::wave_name(e.primary + 1)),
                  std::to_string(e.secondary + 1),
                  cp437_to_utf8(library::wave_name(e.secondary + 1)),
                  cp437_to_utf8(right_trim(e.comment))},
                 std::string(library::kind_name(library::patch_kind(e.data))));
        }
    // Rows may still sit in the stream's buffer; flushing first lets a failed write show in the
    // status.
    out.flush();
    return out ? status_ok : status_failure;
}

} // namespace corvlib
