// `backup`: asks the K1 for every block it holds (with --card the card's three too), each
// checked and asked again as `fetch` does, and keeps them as they came in one new file, in the
// order a K1's memory is dumped: INT I, INT i, INT multis, CARD E, CARD e, CARD multis.
#include <iostream>
#include <unistd.h>

#include "commands.hpp"
#include "output.hpp"
#include "text.hpp"
#include "whole_memory.hpp"

namespace corvlib {

int backup_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& out = call.out;
    std::ostream& err = call.err;
    Reporter rep{err};
    const std::string& path = p.positional[0];
    if (std::string why = backup_name_problem(path); !why.empty()) return usage_error(err, why);
    midi::Link link = call.link;
    // A backup never replaces a file: refused before the K1 is asked for anything.
    if (output_exists(path))
        return rep.error(path + " exists; a backup never replaces a file"), status_failure;
    if (std::string why = output_problem(path, false); !why.empty())
        return rep.error(why), status_failure;

    const bool card = p.has("--card");
    const auto& all = midi::k1::memory_blocks;
    const std::vector<Bank> blocks(all.begin(), all.begin() + (card ? 6 : 3));
    Progress progress(err, &err == &std::cerr && ::isatty(STDERR_FILENO));
    ReadBlocks got = read_blocks(link, blocks, rep, progress,
                                 "cannot be backed up (leave out --card, or insert the card)",
                                 false);
    if (!got.failure.empty()) {
        rep.error(got.failure);
        err << "corvane-lib: nothing written\n";
        return status_failure;
    }
    std::vector<std::uint8_t> file;
    for (const auto& d : got.dumps) file.insert(file.end(), d.begin(), d.end());
    if (std::string why = write_output(path, file, false); !why.empty()) {
        rep.error(why);
        err << "corvane-lib: nothing written\n";
        return status_failure;
    }
    long singles = 0, multis = 0;
    for (std::size_t k = 0; k < got.blocks.size(); ++k) {
        const Bank& b = got.blocks[k];
        (b.of_multis() ? multis : singles) += midi::k1::block_patches;
        std::string name = b.name;
        name.resize(13, ' ');
        std::string contents = block_contents(b);
        contents.resize(24, ' ');
        out << name << contents << "  sha256 " << block_fingerprint(got.dumps[k], b) << "\n";
    }
    out << std::flush;
    say(err, path + ": " +
                 count_of(static_cast<long long>(got.blocks.size()), "block") + ", " +
                 count_of(singles, "single") + " and " + count_of(multis, "multi") +
                 " from the K1; put them back with: " + restore_line(path, p));
    return status_ok;
}

} // namespace corvlib
