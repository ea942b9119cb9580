// `dupes`: the sets of patches in a library that share one sound.
#include "commands.hpp"
#include "dupes.hpp"
#include "library/patch_distance.hpp"
#include "near_dupes.hpp"
#include "output.hpp"
#include "text.hpp"

namespace corvlib {

// Prints a table of the sets to `out` and a one-line summary to `err`, so the table can be piped
// on by itself. Options are checked before the library is opened. The path is read without a count
// check here, so the caller must have made sure that there is one.
int dupes_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& out = call.out;
    std::ostream& err = call.err;
    Reporter rep{err};
    bool csv = false;
    if (!read_format(p, csv, err)) return status_usage;
    // Empty means that --near was not given and sounds must be equal. The tests below ask whether
    // it holds a value, not whether the value is above zero.
    std::optional<int> near; // tenths
    if (const auto n = p.values.find("--near"); n != p.values.end()) {
        near = library::parse_distance(n->second);
        if (!near)
            return usage_error(err, "--near is a distance such as 12.5, not \"" + n->second + "\"");
    }
    const std::string& path = p.positional[0];
    auto lib = open_library(path, rep);
    if (!lib) return status_failure;

    auto line = [&](const std::vector<std::string>& fields) { write_row(out, fields, csv); };
    const auto sets = near ? near_sets(*lib, *near) : duplicate_sets(*lib);
    // The heading is written even when no set follows, so a reader of the table finds the same
    // columns either way.
    line({"set", "group", "position", "record", "name", "comment"});
    long long patches = 0;
    for (std::size_t k = 0; k < sets.size(); ++k)
        for (const DuplicateMember& m : sets[k]) {
            const Entry& e = lib->records[m.record];
            line({std::to_string(k + 1), cp437_to_utf8(right_trim(lib->group_names[m.group])),
                  std::to_string(m.position), std::to_string(m.record),
                  cp437_to_utf8(right_trim(e.name)), cp437_to_utf8(right_trim(e.comment))});
            ++patches;
        }
    // Flushed before the summary so that the rows come first on a shared terminal, and so that a
    // late write error shows in the state tested at the return.
    out.flush();
    if (near && sets.empty())
        say(err, path + ": no two patches lie within " + library::distance_text(*near));
    else if (near)
        say(err, path + ": " + count_of(patches, "patch") + " in " +
                     count_of(static_cast<long long>(sets.size()), "set") + " of sounds within " +
                     library::distance_text(*near) + " of each other");
    else if (sets.empty())
        say(err, path + ": no two patches have the same sound");
    else
        say(err, path + ": " + count_of(patches, "patch") + " share " +
                     count_of(static_cast<long long>(sets.size()), "sound"));
    return out ? status_ok : status_failure;
}

} // namespace corvlib
