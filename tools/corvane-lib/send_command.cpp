// `send`: one group of a library into consecutive K1 slots, one single dump at a time, after
// keeping what those slots held in a backup file, and read back when asked to. Sends through the
// same conversation as the browser (midi/send.hpp), without its program changes.
#include <algorithm>
#include <iostream>
#include <optional>
#include <unistd.h>

#include "bank_reading.hpp"
#include "commands.hpp"
#include "group_names.hpp"
#include "library/library.hpp"
#include "library_file.hpp"
#include "link_options.hpp"
#include "midi/bank_fetch.hpp"
#include "midi/mpu.hpp"
#include "midi/port_failure.hpp"
#include "midi/ports.hpp"
#include "midi/send.hpp"
#include "multi_use.hpp"
#include "output.hpp"
#include "platform/exit_signal.hpp"
#include "text.hpp"
#include "whole_memory.hpp"

namespace corvlib {

namespace {

using Bytes = std::vector<std::uint8_t>;
using midi::SlotState;
using midi::k1::slot_count;

// A slot by its K1 name, IA1 ... eD8; -1 for any other text.
int slot_number(const std::string& text) {
    for (int s = 0; s < slot_count; ++s)
        if (library::slot_text(s) == text) return s;
    return -1;
}

// "IA1", "IA1-ID8"; "none" for no slot at all.
std::string slot_range(int first, int count) {
    if (count <= 0) return "none";
    if (count == 1) return library::slot_text(first);
    return library::slot_text(first) + "-" + library::slot_text(first + count - 1);
}

// One patch of the group on its way to its slot, and what became of it.
struct Step {
    int record;
    int slot;
    PatchRecord data;
    std::string name; // for messages, UTF-8
    std::optional<SlotState> state{};
};

// What the send is to do, worked out before anything goes out: the dry run prints it, and the
// summary is it with each step's outcome.
struct Plan {
    int first = 0;
    std::vector<Step> steps;
    std::vector<Bank> banks; // the banks the steps write into, for the backup and the read-back
    std::string backup;      // the backup file; empty for none
    bool verify = false;
    int count() const { return static_cast<int>(steps.size()); }
};

// "written: IA1-IA3; not confirmed: IA4; not written: IA5-ID8": the steps stop at the first one
// that was not written, so each state is one run of slots.
std::string summary(const Plan& plan) {
    int written = 0, unconfirmed = 0;
    for (const Step& s : plan.steps) {
        if (s.state == SlotState::written) ++written;
        if (s.state == SlotState::not_confirmed) ++unconfirmed;
    }
    std::string text = "written: " + slot_range(plan.first, written);
    if (unconfirmed) text += "; not confirmed: " + slot_range(plan.first + written, unconfirmed);
    const int rest = plan.count() - written - unconfirmed;
    return text + "; not written: " + slot_range(plan.first + written + unconfirmed, rest);
}

// Reads the banks back and names every sent slot whose patch is not what was sent, and every bank
// that could not be read back. True when every slot holds what was sent.
bool verify(midi::Link& link, const Plan& plan, Reporter& rep, Progress& progress) {
    std::vector<std::string> differ, unread;
    for (const Bank& b : plan.banks) {
        const midi::Fetched f = midi::fetch_bank(link, b, progress.watching(b));
        progress.end_line();
        if (f.kind != midi::Fetched::Kind::whole) {
            rep.error("verify: " +
                      reading_failure(f, b, link.channel, "cannot be read (insert the card)"));
            unread.push_back(b.name);
            continue;
        }
        for (const Step& s : plan.steps) {
            if (!b.holds(s.slot)) continue;
            const auto held = midi::k1::block_record(f.dump, s.slot - b.first_slot);
            if (!std::equal(s.data.begin(), s.data.end(), held.begin()))
                differ.push_back(library::slot_text(s.slot));
        }
    }
    const std::string sent =
        count_of(plan.count(), "patch") + " written to " + slot_range(plan.first, plan.count());
    for (const std::string& s : differ)
        rep.error("verify: " + s + " does not hold what was sent to it");
    if (!differ.empty()) {
        rep.error("verify: " + count_of(static_cast<long long>(differ.size()), "slot") + " of " +
                  std::to_string(plan.count()) + " differ" + (differ.size() == 1 ? "s" : ""));
        rep.error(sent + ", but the K1 does not hold them all; " + gap_advice);
        return false;
    }
    if (!unread.empty()) {
        // Not knowing is not "does not hold".
        std::vector<Bank> banks;
        for (const Bank& b : plan.banks)
            if (std::find(unread.begin(), unread.end(), b.name) != unread.end()) banks.push_back(b);
        rep.error(sent + ", but not verified: " + bank_names(banks) +
                  " could not be read back, so the check could not be made");
        return false;
    }
    say(rep.err, "verified: " + slot_range(plan.first, plan.count()) + " hold what was sent");
    return true;
}

// The group's patches in record order, to the slots from `first` on. Refuses (with the reason)
// a record that could not go on the wire.
std::optional<std::vector<Step>> steps_of(const LibraryView& lib, int group, int first,
                                          const std::string& lib_path, Reporter& rep) {
    std::vector<Step> steps;
    for (int r : group_records(lib, group)) {
        const Entry& e = lib.records[r];
        steps.push_back({r, first + static_cast<int>(steps.size()), e.data,
                         cp437_to_utf8(right_trim(e.name)), std::nullopt});
        if (int b = midi::k1::first_status_byte(e.data.data(), e.data.size()); b >= 0) {
            rep.error(lib_path + ": record " + std::to_string(r) + " \"" + steps.back().name +
                      "\" has byte " + std::to_string(b) + " = " + std::to_string(e.data[b]) +
                      ", not a MIDI data byte; nothing sent");
            return std::nullopt;
        }
    }
    return steps;
}

// Reads the multis of the memories the send writes into and names each multi that plays a slot
// it will overwrite. Multis that cannot be read are said to be unchecked, and the send goes on.
void tell_multis(midi::Link& link, const Plan& plan, Reporter& rep, Progress& progress) {
    std::vector<Bank> blocks;
    for (const Bank& b : plan.banks) {
        const Bank& m = midi::k1::multi_banks[b.memory];
        if (blocks.empty() || blocks.back().memory != m.memory) blocks.push_back(m);
    }
    const ReadBlocks got =
        read_blocks(link, blocks, rep, progress, "cannot be read (insert the card)", false);
    // Interrupted, the send ends here, before anything goes out.
    platform::end_on_exit_signal();
    if (!got.failure.empty()) return say(rep.err, "multis could not be checked: " + got.failure);
    std::vector<int> slots;
    for (const Step& s : plan.steps) slots.push_back(s.slot);
    const std::vector<std::string> lines = played_by(got.dumps, got.blocks, slots);
    if (lines.empty()) say(rep.err, "no multi plays " + slot_range(plan.first, plan.count()));
    for (const std::string& line : lines) say(rep.err, line);
}

// The dry run sends nothing, but asks for the multis when a K1 answers on the port.
void tell_multis_if_answered(midi::Link& link, const Plan& plan, Reporter& rep) {
    std::string why;
    try {
        if (auto failure = midi::open_port(link))
            why = port_trouble(*failure);
        else if (!midi::answers_id_request(link, link.channel))
            why = "no K1 answers on MIDI channel " + std::to_string(link.channel);
    } catch (const midi::PortFailure& e) {
        why = port_trouble(e.reason);
    } catch (const platform::ProgramExit& e) {
        why = port_trouble(e);
    }
    if (!why.empty()) return say(rep.err, "multis could not be checked: " + why);
    Progress progress(rep.err, &rep.err == &std::cerr && ::isatty(STDERR_FILENO));
    tell_multis(link, plan, rep, progress);
}

// How the library built from the backup will name its one group, for the recipe that puts the
// banks back.
std::string backup_group(const std::string& backup) {
    return cp437_to_utf8(right_trim(group_names_for({file_stem(backup)}, {}).front()));
}

} // namespace

int send_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& out = call.out;
    std::ostream& err = call.err;
    Reporter rep{err};
    const std::string& lib_path = p.positional[0];
    if (!p.has("--group")) return usage_error(err, "send needs --group NAME");
    midi::Link link = call.link;
    Plan plan;
    if (auto t = p.values.find("--to"); t != p.values.end()) {
        plan.first = slot_number(t->second);
        if (plan.first < 0)
            return usage_error(err, "--to is a K1 slot from IA1 to eD8, not \"" + t->second + "\"");
    }
    const bool dry_run = p.has("--dry-run");
    plan.verify = p.has("--verify");
    const std::optional<std::string> backup = backup_option(p, err);
    if (!backup) return status_usage;
    plan.backup = *backup;

    // The library and the group.
    auto lib = open_library(lib_path, rep);
    if (!lib) return status_failure;
    const int group = find_group(*lib, p.values.at("--group"), lib_path, rep);
    if (!group) return status_failure;
    const int count = static_cast<int>(group_records(*lib, group).size());
    if (count > slot_count - plan.first) {
        rep.error("group \"" + cp437_to_utf8(right_trim(lib->group_names[group])) + "\" has " +
                  count_of(count, "patch") + ", but " + library::slot_text(plan.first) +
                  " to eD8 are only " + count_of(slot_count - plan.first, "slot") +
                  "; nothing sent");
        return status_failure;
    }
    auto steps = steps_of(*lib, group, plan.first, lib_path, rep);
    if (!steps) return status_failure;
    plan.steps = std::move(*steps);
    plan.banks = midi::k1::banks_holding(plan.first, count);

    if (dry_run) {
        for (const Step& s : plan.steps)
            out << library::slot_text(s.slot) << "  record " << s.record << "  " << s.name << "\n";
        out << std::flush;
        tell_multis_if_answered(link, plan, rep);
        out << count_of(count, "patch") << " for " << slot_range(plan.first, count) << "; "
            << (plan.backup.empty() ? std::string("no backup")
                                    : "backup of " + bank_names(plan.banks) + " to " +
                                          platform::visible_text(plan.backup))
            << "; nothing sent (dry run)\n";
        return status_ok;
    }
    if (!plan.backup.empty() && output_exists(plan.backup))
        return rep.error(plan.backup + " exists; a backup never replaces a file"), status_failure;

    Progress progress(err, &err == &std::cerr && ::isatty(STDERR_FILENO));
    bool sending = false; // past the backup: a failure now leaves some slots written
    std::string stop;     // why the send ended early
    try {
        // A port that does not work is told before anything is asked or sent.
        midi::mpu_enter_uart(midi::port_of(link));
        if (!plan.backup.empty()) {
            Bytes backup;
            for (const Bank& b : plan.banks) {
                midi::Fetched f = midi::fetch_bank(link, b, progress.watching(b));
                progress.end_line();
                if (f.kind != midi::Fetched::Kind::whole) {
                    rep.error(
                        "backup failed: " +
                        reading_failure(f, b, link.channel, "cannot be read (insert the card)"));
                    err << "corvane-lib: nothing sent\n";
                    return status_failure;
                }
                backup.insert(backup.end(), f.dump.begin(), f.dump.end());
            }
            if (std::string w = write_output(plan.backup, backup, false); !w.empty()) {
                rep.error("backup failed: " + w);
                err << "corvane-lib: nothing sent\n";
                return status_failure;
            }
            say(err, bank_names(plan.banks) + " kept in " + plan.backup +
                         " (build a library of it and send its group \"" +
                         backup_group(plan.backup) + "\" --to " +
                         library::slot_text(plan.banks.front().first_slot) + " to put them back)");
        }
        tell_multis(link, plan, rep, progress);
        sending = true;
        int n = 0;
        for (Step& s : plan.steps) {
            // A signal between two patches ends the send before the next goes out.
            platform::end_on_exit_signal();
            // Until its answer has come, the K1 may or may not hold the slot.
            s.state = SlotState::not_confirmed;
            const midi::SendOutcome o =
                midi::send_patch(link, s.data, s.slot, midi::ProgramChanges::none);
            const midi::Answer& a = midi::answer_for(o.code);
            s.state = a.slot;
            std::string num = std::to_string(++n);
            num.insert(0, std::to_string(count).size() - num.size(), ' ');
            out << "[" << num << "/" << count << "] " << library::slot_text(s.slot) << "  "
                << fit(s.name, name_width) << "  " << a.words << "\n"
                << std::flush;
            if (a.slot != SlotState::written) {
                stop = stop_reason(library::slot_text(s.slot), a, link.channel);
                break;
            }
        }
        if (stop.empty() && plan.verify && !verify(link, plan, rep, progress))
            return status_failure;
    } catch (const midi::PortFailure& e) {
        stop = port_trouble(e.reason);
    } catch (const platform::ProgramExit& e) {
        stop = port_trouble(e);
    }
    progress.end_line();
    const bool all_written = std::all_of(plan.steps.begin(), plan.steps.end(), [](const Step& s) {
        return s.state == SlotState::written;
    });
    if (!stop.empty() && !sending) {
        rep.error(stop);
        err << "corvane-lib: nothing sent\n";
        return status_failure;
    }
    if (!stop.empty() && all_written) {
        rep.error(count_of(count, "patch") + " written to " + slot_range(plan.first, count) +
                  ", but the verify stopped: " + stop);
        return status_failure;
    }
    if (!stop.empty()) {
        rep.error(stop);
        say(err, summary(plan));
        if (plan.verify) say(err, "not verified, as the send stopped");
        return status_failure;
    }
    say(err, count_of(count, "patch") + " written to " + slot_range(plan.first, count));
    return status_ok;
}

} // namespace corvlib
