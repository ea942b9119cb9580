// `doctor`: checks the whole link to a K1 without changing anything it holds, and gives one
// verdict for each thing it checks, with what to do: the port, the machine ID request on every
// channel, a one-patch request, each block request once, the card, and with --write-test a patch
// written back unchanged after it was read and checked. First what is seen, then the verdicts
// drawn from it alone (diagnose), then the report.
#include <optional>

#include "commands.hpp"
#include "link_options.hpp"
#include "midi/alsa_port.hpp"
#include "midi/bank_fetch.hpp"
#include "midi/port_failure.hpp"
#include "midi/ports.hpp"
#include "midi/send.hpp"
#include "text.hpp"
#include "whole_memory.hpp"

namespace corvlib {

namespace {

using Kind = midi::Fetched::Kind;
using midi::k1::Bank;

// What the doctor saw, in the order it looked.
struct Seen {
    bool port_found = true;   // a port was given, or a rawmidi port found
    std::string port;         // its name
    std::string open_failure; // why it cannot be opened; empty when it opened
    int channel = 0;          // the channel the K1 answered its machine ID on; 0 for none
    // Unset when the check ended before this request returned; diagnose then gives no verdict on
    // it.
    std::optional<midi::Fetched> patch; // the one-patch request for IA1
    // Once a card block has answered "no card", the other card blocks are not asked and have no
    // entry here.
    std::vector<std::pair<Bank, midi::Fetched>> blocks; // each block asked for once
    // Kept with the results so that judge_writes can tell a test nobody asked for from one that
    // was asked for but not reached.
    bool write_test = false;
    // Each holds the code send_patch returned; unset means that the slot was not written.
    std::optional<int> internal_write, card_write; // the answers to IA1 and EA1 written back
    std::string stopped; // a port that failed on the way, or an exit signal
};

// Only fault makes the command fail. A note or an unchecked item leaves the status ok but keeps
// the closing line from saying "all good".
enum class Level { ok, fault, note, unchecked };

struct Verdict {
    // Printed in a column of 12 characters, to which longer names would be cut.
    const char* check;
    Level level;
    std::string finding;
    std::vector<std::string> advice{};
};

// The K1 off, no return cable and SysEx receive off look alike from here: nothing comes back.
// The K1's panel tells them apart.
Verdict nothing_answers() {
    return {"machine ID",
            Level::fault,
            "nothing answers the machine ID request on MIDI channels 1-16",
            {"one of these, which the K1 itself tells apart:",
             "the K1 is off, or its MIDI IN is not connected to this port's MIDI OUT: its "
             "display is dark, or it does not change program when the computer sends one",
             "its MIDI OUT is not connected back to this port's MIDI IN: the interface's MIDI "
             "IN light, if it has one, stays dark when a key of the K1 is played",
             "its SysEx receive is off: press SYSTEM until MIDI RCV EXCL shows, and set it ON"}};
}

// "INT I (patch IA2 fails its checksum) and INT i (...)".
std::string listed(const std::vector<std::string>& items) {
    // Commas between the items and "and" before the last: three items give "a, b and c", one
    // stands bare, and an empty list gives an empty text.
    std::string text;
    for (std::size_t k = 0; k < items.size(); ++k)
        text += (k ? (k + 1 == items.size() ? " and " : ", ") : "") + items[k];
    return text;
}

// Sorts the blocks by how their request ended, then gives one verdict for each kind of trouble
// rather than one for each block, so damaged, short and unanswered blocks can be reported side by
// side. With no blocks asked it adds nothing.
void judge_blocks(const Seen& seen, std::vector<Verdict>& out) {
    std::vector<std::string> whole, damaged, cut, never;
    // The smallest size among the short dumps, 0 while there is none. Dumps cut at 1000 and 900
    // bytes make the advice say "about 900".
    std::size_t shortest = 0;
    bool card = false, no_card = false;
    for (const auto& [b, f] : seen.blocks) {
        card |= b.on_card();
        no_card |= f.no_card();
        const std::string name = b.name;
        switch (f.kind) {
        case Kind::whole:
            whole.push_back(name);
            break;
        case Kind::damaged:
            damaged.push_back(name + " (" + f.problem + ")");
            break;
        case Kind::cut:
            cut.push_back(name + " (" + std::to_string(f.dump.size()) + " of " +
                          std::to_string(midi::k1::dump_size(b)) + " bytes)");
            if (!shortest || f.dump.size() < shortest) shortest = f.dump.size();
            break;
        case Kind::answered:
            // A "no card" answer is no trouble with the link and is left to the card verdict
            // below. Another code in place of a dump counts as an unanswered block.
            if (f.no_card()) break;
            [[fallthrough]];
        case Kind::never_came:
            never.push_back(name);
            break;
        }
    }
    const std::string patch_by_patch =
        "fetch and backup ask for such a block patch by patch and get it whole; another MIDI "
        "interface or cable, or a newer driver for this one, may carry it whole";
    if (!damaged.empty())
        out.push_back({"blocks", Level::fault,
                       "long SysEx comes damaged: " + listed(damaged),
                       {"the MIDI interface damages long messages", patch_by_patch}});
    if (!cut.empty())
        out.push_back({"blocks", Level::fault,
                       "long SysEx comes back short: " + listed(cut),
                       {"the MIDI interface drops what comes after about " +
                            std::to_string(shortest) + " bytes of a message",
                        patch_by_patch}});
    if (!never.empty())
        out.push_back({"blocks", Level::fault,
                       "block requests go unanswered: " + listed(never),
                       {"the K1 sends one patch but not these blocks: check that nothing else "
                        "on this port takes or sends SysEx, and try again"}});
    // Given only when no block went wrong. Card blocks that answered "no card" are in none of the
    // four lists, so they do not prevent it.
    if (!whole.empty() && damaged.empty() && cut.empty() && never.empty())
        out.push_back({"blocks", Level::ok, listed(whole) + " came whole"});
    // no_card has to be tested first: card is set as soon as a card block was asked, so both are
    // true when the card is missing.
    if (no_card)
        out.push_back({"card", Level::note, "no memory card in the K1 (its blocks answer \"no card\")",
                       {"insert a RAM card to back it up or to write to it"}});
    else if (card)
        out.push_back({"card", Level::ok, "a memory card is in the K1"});
}

// Separates three cases: no write test wanted, one wanted but IA1 not written, and answers to
// judge. The first two give a single unchecked verdict, which does not fail the command.
void judge_writes(const Seen& seen, std::vector<Verdict>& out) {
    if (!seen.write_test) {
        out.push_back({"writes", Level::unchecked,
                       "not tried; --write-test writes IA1 back unchanged after reading it, "
                       "which tells memory protect and the card"});
        return;
    }
    // The same codes come back for internal and card slots, so one function judges both, and card
    // only picks the wording and the name of the protect setting.
    auto judge = [&](int code, const std::string& slot, bool card) {
        const std::string protect = card ? "CARD PROTECT" : "INT PROTECT";
        switch (code) {
        case midi::k1::code_written:
            return Verdict{"writes", Level::ok,
                           slot + " written back unchanged and stored: " +
                               (card ? "card" : "memory") + " protect is off"};
        case midi::k1::code_protected:
            return Verdict{"writes", Level::fault,
                           (card ? "card protect is on: " : "memory protect is on: ") + slot +
                               " written back was refused",
                           {"on the K1: press SYSTEM until " + protect + " shows, and set it OFF"}};
        case midi::k1::code_no_card:
            return Verdict{"writes", Level::note, "no memory card in the K1: " + slot +
                                                      " written back answers \"no card\""};
        case midi::k1::code_write_error:
            return Verdict{"writes", Level::fault,
                           "a write comes damaged: the K1 found the dump of " + slot +
                               " illegal, though it was what the K1 had just sent",
                           {"the MIDI interface damages what is sent to the K1: try another "
                            "interface or cable"}};
        default:
            break;
        }
        // Any code without a case above ends here and is reported as no answer.
        return Verdict{"writes", Level::fault,
                       "writes go unanswered: " + slot + " written back got no answer",
                       {"the K1 answers requests but not a dump: it may be busy, or may not "
                        "take dumps; try again"}};
    };
    // The test was wanted but the observation ended before the write, for instance because IA1
    // came short or the port failed.
    if (!seen.internal_write) {
        out.push_back({"writes", Level::unchecked, "not tried: IA1 was not read whole first"});
        return;
    }
    out.push_back(judge(*seen.internal_write, "IA1", false));
    // Unset when there is no card, when EA1 did not come whole or when the check stopped first;
    // the internal verdict then stands alone.
    if (seen.card_write) out.push_back(judge(*seen.card_write, "EA1", true));
}

// The verdicts on what was seen, in the order of the checks. Each cause has one of its own; the
// first check that fails ends the list when the later ones cannot be made without it.
std::vector<Verdict> diagnose(const Seen& seen) {
    std::vector<Verdict> out;
    if (!seen.port_found) {
        Verdict v{"port", Level::fault, "no MIDI port was given and none was found"};
        for (const std::string& line : midi::no_port_advice())
            if (line.rfind("corvane: ", 0) == 0 && line != "corvane: no MIDI ports found")
                v.advice.push_back(line.substr(9));
        out.push_back(std::move(v));
        return out;
    }
    if (!seen.open_failure.empty()) {
        out.push_back({"port", Level::fault, "the port cannot be opened: " + seen.open_failure,
                       {"check the port's name (corvane --list-ports lists the ports) and that "
                        "no other program holds it"}});
        return out;
    }
    out.push_back({"port", Level::ok, seen.port + " opens"});
    // Has to come before the test for silence: a scan that was interrupted also has channel 0, and
    // would otherwise be blamed on the cables or the K1's settings.
    if (!seen.stopped.empty() && !seen.channel) {
        out.push_back({"machine ID", Level::fault, "the check stopped: " + seen.stopped});
        return out;
    }
    if (!seen.channel) {
        out.push_back(nothing_answers());
        return out;
    }
    Verdict id{"machine ID", Level::ok, "a K1 answers on MIDI channel " +
                                            std::to_string(seen.channel)};
    // fetch and send use channel 1 unless told otherwise, so the advice is needed only for another
    // channel.
    if (seen.channel != 1)
        id.advice.push_back("give --channel " + std::to_string(seen.channel) +
                            " to fetch, send, backup and restore");
    out.push_back(std::move(id));
    // Unset here means that the port failed or an exit signal came during this very request; the
    // stop is then reported at the end of the list.
    if (seen.patch) {
        const midi::Fetched& f = *seen.patch;
        switch (f.kind) {
        case Kind::whole:
            out.push_back({"one patch", Level::ok,
                           "IA1 came whole when asked: the return cable, the channel and SysEx "
                           "receive work"});
            break;
        case Kind::never_came:
            out.push_back({"one patch", Level::fault,
                           "SysEx receive is off: the K1 answers its machine ID on channel " +
                               std::to_string(seen.channel) + " but sends no patch when asked",
                           {"on the K1: press SYSTEM until MIDI RCV EXCL shows, and set it ON"}});
            // observe asks nothing more after this outcome, so there are no blocks or writes to
            // judge. The other outcomes go on, because the blocks were still asked for.
            return out;
        case Kind::cut:
            out.push_back({"one patch", Level::fault,
                           "even a one-patch dump comes back short: " +
                               std::to_string(f.dump.size()) + " of 97 bytes",
                           {"the MIDI interface drops what comes after about " +
                                std::to_string(f.dump.size()) +
                                " bytes of a message: try another interface"}});
            break;
        case Kind::damaged:
            out.push_back({"one patch", Level::fault, "a one-patch dump comes damaged: " + f.problem,
                           {"try another MIDI interface or cable"}});
            break;
        case Kind::answered:
            out.push_back({"one patch", Level::fault,
                           "the K1 answered with a code instead of sending IA1",
                           {"check that nothing else on this port sends SysEx"}});
            break;
        }
    }
    judge_blocks(seen, out);
    judge_writes(seen, out);
    // A stop after the channel was found keeps the verdicts drawn so far and adds itself as the
    // last one. Being a fault, it makes the command fail even if all before it was ok.
    if (!seen.stopped.empty()) out.push_back({"end", Level::fault, "the check stopped: " + seen.stopped});
    return out;
}

// Looks at the link step by step, as far as each step allows the next.
Seen observe(const Parsed& p, midi::Link& link) {
    // Each result is stored as soon as it arrives, so an early return or an exception still leaves
    // diagnose everything seen up to then.
    Seen seen;
    seen.write_test = p.has("--write-test");
    if (link.port_spec.empty()) {
        const auto ports = midi::rawmidi_ports();
        if (ports.empty()) {
            seen.port_found = false;
            return seen;
        }
        // Only a name for the report: link.port_spec stays empty, and open_port gets the link that
        // way.
        seen.port = ports.front().device;
    } else {
        seen.port = link.port_spec;
    }
    if (auto why = midi::open_port(link)) {
        // An empty reason must be replaced, since diagnose takes an empty open_failure to mean
        // that the port opened.
        seen.open_failure = why->empty() ? "no reason given" : *why;
        return seen;
    }
    try {
        for (int c = midi::k1::first_channel; c <= midi::k1::last_channel && !seen.channel; ++c)
            if (midi::answers_id_request(link, c)) seen.channel = c;
        if (!seen.channel) return seen;
        // Must be set before the requests below, which are given the link but no channel of their
        // own.
        link.channel = seen.channel;
        seen.patch = midi::fetch_patch(link, 0);
        if (seen.patch->kind == Kind::never_came) return seen;
        bool no_card = false;
        for (const Bank& b : midi::k1::memory_blocks) {
            // One "no card" answer settles the matter for all card blocks, so the rest are not
            // asked.
            if (b.on_card() && no_card) continue;
            seen.blocks.emplace_back(b, midi::ask_block_once(link, b));
            no_card |= seen.blocks.back().second.no_card();
        }
        // A short or damaged patch must never be written back, as it would change what IA1 holds.
        // Returning here leaves internal_write unset, which judge_writes reports as not tried.
        if (!seen.write_test || seen.patch->kind != Kind::whole) return seen;
        // Only what was just read whole goes back, unchanged, into the slot it came from.
        auto write_back = [&](const midi::Fetched& read, int slot) {
            // Skips the header and views the patch data inside the dump without copying it, so the
            // dump has to outlive the send. The view needs the full length, which is why both
            // callers test for Kind::whole first.
            const midi::k1::RecordView data(read.dump.data() + midi::k1::header_size,
                                            midi::k1::single_size);
            return midi::send_patch(link, data, slot, midi::ProgramChanges::none).code;
        };
        seen.internal_write = write_back(*seen.patch, 0);
        // no_card comes from the block requests above, so a card known to be missing is neither
        // read nor written.
        if (!no_card) {
            // Slots are numbered from 0 through the internal memory and on into the card, so the
            // count of internal slots is the index of the card's first slot, EA1.
            const midi::Fetched card = midi::fetch_patch(link, midi::k1::memory_slots);
            if (card.kind == Kind::whole)
                seen.card_write = write_back(card, midi::k1::memory_slots);
        }
    } catch (const midi::PortFailure& e) {
        // The failure is kept as text instead of ending the command, so the report still shows
        // what was learned before it.
        seen.stopped = port_trouble(e.reason);
    } catch (const platform::ProgramExit& e) {
        seen.stopped = port_trouble(e);
    }
    return seen;
}

// The words have to stay shorter than the 7-character column they are printed in.
const char* level_word(Level l) {
    switch (l) {
    case Level::ok:
        return "ok";
    case Level::fault:
        return "FAULT";
    case Level::note:
        return "note";
    case Level::unchecked:
        break;
    }
    return "-";
}

} // namespace

// Runs observe and diagnose, then prints one line for each verdict with its advice below. The exit
// status depends on faults alone, so a missing card or a write test left out still ends with
// status_ok.
int doctor_command(const Invocation& call) {
    std::ostream& out = call.out;
    // A copy of its own, because observe sets the channel it finds in the link.
    midi::Link link = call.link;
    const std::vector<Verdict> verdicts = diagnose(observe(call.args, link));
    int faults = 0;
    bool all_checked = true;
    for (const Verdict& v : verdicts) {
        faults += v.level == Level::fault;
        all_checked &= v.level == Level::ok;
        std::string check = v.check, level = level_word(v.level);
        // The two columns of 12 and 7 characters add up to the 19 spaces that indent the advice,
        // so changing one means changing the other.
        check.resize(12, ' ');
        level.resize(7, ' ');
        out << check << level << platform::visible_text(v.finding) << "\n";
        for (const std::string& a : v.advice)
            out << std::string(19, ' ') << "- " << platform::visible_text(a) << "\n";
    }
    if (faults)
        out << count_of(faults, "problem") << " found\n";
    else if (all_checked)
        out << "all good: the K1 answers, sends and stores\n";
    else
        out << "no problem found in what was checked\n";
    // Flushed so that the whole report is out before the status is returned.
    out << std::flush;
    return faults ? status_failure : status_ok;
}

} // namespace corvlib
