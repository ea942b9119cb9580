// `check`: a library tested as corvane tests it, and every patch's values against the K1's
// ranges.
#include "commands.hpp"
#include "output.hpp"
#include "patch_ranges.hpp"
#include "text.hpp"

namespace corvlib {

// Tests in two steps: read_library() must accept the file as a whole, then each record's bytes are
// held against the K1's ranges. The findings are the command's result and go to out; only a file
// that cannot be read is told on err.
int check_command(const Invocation& call) {
    std::ostream& out = call.out;
    Reporter rep{call.err};
    const std::string& path = call.args.positional[0];
    // These lines do not pass through say(), so the path's control bytes are spelled out here.
    const std::string shown = platform::visible_text(path);
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty())
        return rep.error(why), status_failure;
    std::string why;
    auto lib = read_library(bytes, why);
    if (!lib) {
        out << shown << ": not a valid library: " << why << "\n";
        return status_failure;
    }
    int problems = 0;
    // Records are numbered from 1 up to and including patch_count, and one record may add several
    // problems.
    for (int r = 1; r <= lib->patch_count; ++r)
        for (const RangeProblem& pr : k1_range_problems(lib->records[r].data)) {
            out << shown << ": record " << r << " \"" << cp437_to_utf8(lib->records[r].name)
                << "\": byte " << pr.offset << " (" << pr.field << ") is " << pr.value
                << ", outside " << pr.allowed << "\n";
            ++problems;
        }
    out << shown << ": " << count_of(lib->patch_count, "patch") << " in "
        << count_of(lib->group_count, "group") << ", title \""
        << cp437_to_utf8(right_trim(lib->title)) << "\": ";
    // Completes the summary line begun above with "ok", "1 problem" or, say, "3 problems".
    if (problems)
        out << problems << (problems == 1 ? " problem\n" : " problems\n");
    else
        out << "ok\n";
    return problems ? status_failure : status_ok;
}

} // namespace corvlib
