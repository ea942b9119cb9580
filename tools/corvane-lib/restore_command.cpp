// `restore`: puts the dumps of a file (a backup, or any file of K1 block and one-patch dumps,
// SysEx or MIDI file) back into the memory they name, on the K1's channel. A plan first (what
// goes where, restore_plan.hpp), printed by the dry run; then a backup of the blocks it will
// overwrite, the dumps one by one, each answered, the first refusal ending it; then, when asked,
// every block it wrote read back and compared byte for byte.
#include <algorithm>
#include <iostream>
#include <unistd.h>

#include "commands.hpp"
#include "link_options.hpp"
#include "midi/mpu.hpp"
#include "midi/port_failure.hpp"
#include "midi/send.hpp"
#include "output.hpp"
#include "platform/exit_signal.hpp"
#include "restore_plan.hpp"
#include "text.hpp"
#include "whole_memory.hpp"

namespace corvlib {

namespace {

using midi::SlotState;

// The widest step_text, "CARD multis  block of 32 multis EA-1 to ED-8": the words after it line up.
constexpr std::size_t step_width = 44;

// Reads every block the plan wrote and compares each record it wrote with what it holds now.
// True when all hold what was sent.
bool verify(midi::Link& link, const RestorePlan& plan, Reporter& rep, Progress& progress) {
    std::vector<std::string> differ;
    std::vector<Bank> unread;
    for (const Bank& b : plan.blocks) {
        ReadBlocks got = read_blocks(link, {b}, rep, progress, "cannot be read back (insert the card)", false);
        if (!got.failure.empty()) {
            rep.error("verify: " + got.failure);
            unread.push_back(b);
            if (platform::pending_exit_signal()) break;
            continue;
        }
        const auto want = expected_records(plan, b);
        for (int i = 0; i < midi::k1::block_patches; ++i) {
            const auto& w = want[static_cast<std::size_t>(i)];
            const auto held = midi::k1::block_record(got.dumps[0], b, i);
            if (w && !std::equal(w->begin(), w->end(), held.begin(), held.end()))
                differ.push_back(midi::k1::record_text(b, i));
        }
    }
    for (const std::string& s : differ)
        rep.error("verify: " + s + " does not hold what was sent to it");
    if (!differ.empty()) {
        rep.error("verify: " + count_of(static_cast<long long>(differ.size()), "record") +
                  " differ" + (differ.size() == 1 ? "s" : "") +
                  " from what was sent: the K1 does not hold it all; " + gap_advice);
        return false;
    }
    if (!unread.empty()) {
        // Not knowing is not "does not hold".
        rep.error("all written, but not verified: " + bank_names(unread) +
                  " could not be read back, so the check could not be made");
        return false;
    }
    say(rep.err, "verified: " + bank_names(plan.blocks) + " read back as sent, byte for byte");
    return true;
}

} // namespace

int restore_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& out = call.out;
    std::ostream& err = call.err;
    Reporter rep{err};
    const std::string& path = p.positional[0];
    midi::Link link = call.link;
    const std::optional<std::string> backup = backup_option(p, err);
    if (!backup) return status_usage;
    if (!backup->empty() && same_file(*backup, path))
        return usage_error(err, "the backup and the file restored must be different files");
    MemoryPart part = whole_memory;
    if (auto o = p.values.find("--only"); o != p.values.end()) {
        std::string why;
        const auto parsed = parse_memory_part(o->second, why);
        if (!parsed) return usage_error(err, why);
        part = *parsed;
    }

    // The file, and what of it goes in.
    const std::optional<DumpFile> read = open_dump_file(path, rep);
    if (!read) return status_failure;
    const DumpFile& file = *read;
    if (!file.errors.empty()) {
        err << "corvane-lib: nothing sent\n";
        return status_failure;
    }
    RestorePlan plan = plan_restore(file.dumps, part, link.channel);
    plan.backup = *backup;
    plan.verify = p.has("--verify");
    if (plan.steps.empty()) {
        rep.error(file.dumps.empty() ? path + " holds no K1 dump"
                                     : path + " holds " + dump_count_text(file.dumps) +
                                           ", none of them in --only " + p.values.at("--only"));
        err << "corvane-lib: nothing sent\n";
        return status_failure;
    }

    const std::size_t n = plan.steps.size();
    if (p.has("--dry-run")) {
        for (const RestoreStep& s : plan.steps) {
            std::string text = step_text(s);
            text.resize(std::max<std::size_t>(text.size(), step_width), ' ');
            out << text << "  from offset " << s.offset << "\n";
        }
        out << count_of(static_cast<long long>(n), "dump") << " for " << bank_names(plan.blocks)
            << " on channel " << link.channel << "; "
            << (plan.backup.empty() ? std::string("no backup")
                                    : "backup of " + bank_names(plan.blocks) + " to " +
                                          platform::visible_text(plan.backup))
            << (plan.verify ? "; read back afterwards" : "") << "; nothing sent (dry run)\n";
        return status_ok;
    }
    if (!plan.backup.empty() && output_exists(plan.backup))
        return rep.error(plan.backup + " exists; a backup never replaces a file"), status_failure;

    Progress progress(err, &err == &std::cerr && ::isatty(STDERR_FILENO));
    if (!plan.backup.empty()) {
        // The card's blocks of a K1 without a card hold nothing to keep; writing them will be
        // refused, after what goes into the internal memory.
        ReadBlocks got = read_blocks(link, plan.blocks, rep, progress, "cannot be backed up", true);
        std::vector<std::uint8_t> kept;
        for (const auto& d : got.dumps) kept.insert(kept.end(), d.begin(), d.end());
        if (got.failure.empty() && !kept.empty())
            if (std::string why = write_output(plan.backup, kept, false); !why.empty())
                got.failure = why;
        if (!got.failure.empty()) {
            rep.error("backup failed: " + got.failure);
            err << "corvane-lib: nothing sent\n";
            return status_failure;
        }
        if (!got.no_card.empty())
            rep.warn("the K1 has no memory card: nothing of " + bank_names(got.no_card) +
                     " to back up");
        if (!got.blocks.empty())
            say(err, bank_names(got.blocks) + " kept in " + plan.backup +
                         " (put them back with: " + restore_line(plan.backup, p) + ")");
    }

    std::string stop;
    bool sending = false;
    try {
        // A port that does not work is told before anything is sent.
        midi::mpu_enter_uart(midi::port_of(link));
        sending = true;
        const std::string total = std::to_string(n);
        std::size_t k = 0;
        for (RestoreStep& s : plan.steps) {
            // A signal between two dumps ends the restore before the next goes out.
            platform::end_on_exit_signal();
            s.state = SlotState::not_confirmed;
            const midi::SendOutcome o = midi::send_dump(link, s.dump, s.target);
            const midi::Answer& a = midi::answer_for(o.code);
            s.state = a.slot;
            std::string num = std::to_string(++k);
            num.insert(0, total.size() - num.size(), ' ');
            std::string text = step_text(s);
            text.resize(std::max<std::size_t>(text.size(), step_width), ' ');
            out << "[" << num << "/" << total << "] " << text << "  " << a.words << "\n"
                << std::flush;
            if (a.slot != SlotState::written) {
                stop = stop_reason(s.target.name(), a, link.channel);
                break;
            }
        }
    } catch (const midi::PortFailure& e) {
        stop = port_trouble(e.reason);
    } catch (const platform::ProgramExit& e) {
        stop = port_trouble(e);
    }
    progress.end_line();
    if (!stop.empty()) {
        rep.error(stop);
        if (!sending) {
            err << "corvane-lib: nothing sent\n";
        } else {
            say(err, restore_summary(plan));
            if (plan.verify) say(err, "not verified, as the restore stopped");
        }
        return status_failure;
    }
    if (plan.verify && !verify(link, plan, rep, progress)) return status_failure;
    say(err, count_of(static_cast<long long>(n), "dump") + " written to " +
                 bank_names(plan.blocks) + " of the K1");
    return status_ok;
}

} // namespace corvlib
