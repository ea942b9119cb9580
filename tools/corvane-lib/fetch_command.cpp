/*
 * Reads a K1's memory blocks over MIDI and writes the singles as a library, with the raw dumps as
 * a second file when --syx is given. Options and both output paths are checked first; read_blocks
 * then fills `got`, each bank of singles becomes one Group of entries, and the composed library
 * goes out before the raw file. A failed read ends the command before either output is written.
 * Errors and warnings share one Reporter on the caller's stream.
 */
#include <ctime>
#include <iostream>
#include <unistd.h>

#include "bank_reading.hpp"
#include "commands.hpp"
#include "library/library.hpp"
#include "library_file.hpp"
#include "library_rules.hpp"
#include "output.hpp"
#include "patch_ranges.hpp"
#include "text.hpp"
#include "whole_memory.hpp"

namespace corvlib {

namespace {

using Bytes = std::vector<std::uint8_t>;
using midi::k1::Bank;

// The local date, as 2024-03-09: ten characters and the terminator fit the 16 bytes. If
// localtime_r fails the buffer stays empty and the title ends after "fetched ".
std::string today() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    char buf[16] = "";
    if (::localtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

} // namespace

int fetch_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& err = call.err;
    Reporter rep{err};
    const std::string& out_path = p.positional[0];
    const bool force = p.has("--force");
    const bool card = p.has("--card");
    midi::Link link = call.link;
    std::string syx_path;
    if (auto s = p.values.find("--syx"); s != p.values.end()) {
        syx_path = s->second;
        if (syx_path.empty()) return usage_error(err, "--syx needs a file name");
        // Equal text settles it before same_file is asked, which also refuses "-" given for both
        // outputs.
        if (syx_path == out_path || same_file(syx_path, out_path))
            return usage_error(err, "the library and --syx must be different files");
    }
    // Refused before the K1 is asked for anything.
    for (const std::string& path : {out_path, syx_path})
        if (!path.empty())
            if (std::string why = output_problem(path, force); !why.empty())
                return rep.error(why), status_failure;

    // The singles become the library; the raw dumps keep the multis too, in the order of a
    // backup, which `restore` puts back.
    std::vector<Bank> blocks;
    // Card blocks need --card. Blocks of multis are read only when --syx will store them, since
    // the library takes singles alone.
    for (const Bank& b : midi::k1::memory_blocks)
        if ((card || !b.on_card()) && (!b.of_multis() || !syx_path.empty())) blocks.push_back(b);
    ReadBlocks got;
    {
        // Asked for only when err is std::cerr itself and stderr is a terminal, so a captured or
        // redirected stream gets no bar. The inner scope ends the bar's life before any failure is
        // printed.
        Progress progress(err, &err == &std::cerr && ::isatty(STDERR_FILENO));
        got = read_blocks(link, blocks, rep, progress,
                          "cannot be fetched (leave out --card, or insert the card)", false);
    }
    if (!got.failure.empty()) {
        rep.error(got.failure);
        err << "corvane-lib: nothing written\n";
        return status_failure;
    }

    std::vector<Bank> banks;
    std::vector<Bytes> dumps;
    // Blocks and dumps are matched by index, so both are filtered in the same step to keep
    // banks[k] and dumps[k] together.
    for (std::size_t k = 0; k < got.blocks.size(); ++k)
        if (!got.blocks[k].of_multis()) banks.push_back(got.blocks[k]), dumps.push_back(got.dumps[k]);
    std::vector<Group> groups;
    std::size_t patches = 0;
    for (std::size_t k = 0; k < banks.size(); ++k) {
        Group g{bank_group(banks[k]), {}};
        // A bank of odd patches would otherwise be hundreds of lines.
        const std::string kind = std::string(banks[k].name) + ": values outside the K1's ranges";
        for (int i = 0; i < midi::k1::block_patches; ++i) {
            const auto view = midi::k1::block_record(dumps[k], i);
            PatchRecord data;
            std::copy(view.begin(), view.end(), data.begin());
            // Record i of a bank follows its first slot: with first_slot 32, i = 5 is slot 37.
            const int slot = banks[k].first_slot + i;
            // Values out of range only warn; the patch still enters the library with its bytes as
            // received.
            for (const RangeProblem& r : k1_range_problems(data))
                rep.warn_counted(kind, std::string(banks[k].name) + ": patch " +
                                           library::slot_text(slot) + ": byte " +
                                           std::to_string(r.offset) + " (" + r.field + ") is " +
                                           std::to_string(r.value) + ", outside " + r.allowed);
            g.entries.push_back(entry_from(data));
            g.entries.back().comment = origin_comment(slot);
        }
        patches += g.entries.size();
        groups.push_back(std::move(g));
    }
    // Comes after the loop so that the counts cover all banks.
    rep.report_unshown();
    const std::string title =
        std::string(card ? "K1 memory and card" : "K1 memory") + " fetched " + today();
    if (std::string why = write_output(
            out_path, compose_library(groups, title, ListOrder::ascending_attack), force);
        !why.empty()) {
        rep.error(why);
        return status_failure;
    }
    // The library has already gone out by now, so a failure here leaves one output finished, and
    // the message says so.
    if (!syx_path.empty()) {
        Bytes raw;
        for (const Bytes& d : got.dumps) raw.insert(raw.end(), d.begin(), d.end());
        if (std::string why = write_output(syx_path, raw, force); !why.empty()) {
            rep.error(why + " (the library was written)");
            return status_failure;
        }
    }
    if (out_path != "-")
        say(err, out_path + ": " + count_of(static_cast<long long>(patches), "patch") + " in " +
                     count_of(static_cast<long long>(groups.size()), "group") + " from the K1");
    return status_ok;
}

} // namespace corvlib
