#include "browser/audition.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "browser/send_steps.hpp"
#include "library/library.hpp"
#include "midi/answers.hpp"
#include "midi/bank_fetch.hpp"
#include "midi/port_failure.hpp"
#include "platform/exits.hpp"

namespace browser {

namespace {

bool is_for(const KeptPatch& k, int channel, int slot) {
    return k.channel == channel && k.slot == slot;
}

bool leaves_slot_alone(const midi::SendOutcome& outcome) {
    return midi::answer_for(outcome.code).slot == midi::SlotState::not_written;
}

// What `slot` holds on the K1 on the link's channel, or nothing when it cannot be fetched whole.
std::optional<KeptPatch> fetch_kept(midi::Link& link, int slot) {
    const midi::Fetched f = midi::fetch_patch(link, slot);
    if (f.kind != midi::Fetched::Kind::whole) return std::nullopt;
    KeptPatch k{link.channel, slot, {}};
    const auto data = f.dump.begin() + midi::k1::header_size;
    std::copy(data, data + midi::k1::single_size, k.data.begin());
    return k;
}

// The kept patch back into its slot: the dump alone, no program change, on the kept channel.
// The link is on the visit's channel again afterwards, however the send ends.
midi::SendOutcome put_back(midi::Link& link, const KeptPatch& k) {
    struct ChannelBack {
        midi::Link& link;
        int channel;
        ~ChannelBack() { link.channel = channel; }
    } back{link, link.channel};
    link.channel = k.channel;
    return midi::send_patch(link, k.data, k.slot, midi::ProgramChanges::none);
}

// Gives the scratch slot back its own patch, when anything may have been written over it; true
// when it needs nothing more.
bool give_back_scratch(Audition& a, midi::Link& link) {
    if (a.scratch && a.scratch->written_over && !put_back(link, a.scratch->kept).written)
        return false;
    a.scratch.reset();
    return true;
}

// The scratch slot held on the link's channel, its own patch kept. A claim of an earlier visit on
// another channel is given up first, its patch put back.
bool hold_scratch(Audition& a, midi::Link& link) {
    if (a.scratch && a.scratch->kept.channel == link.channel) return true;
    if (!give_back_scratch(a, link)) return false;
    const auto kept = fetch_kept(link, a.scratch_slot);
    if (kept) a.scratch = KeptSlot{*kept, false};
    return kept.has_value();
}

// Marks a kept slot as written over before a send, and puts it back as it was when the K1 refused
// the patch, so that only a slot that may have changed is offered back. Runs its send between.
template <typename Send> midi::SendOutcome writing_over(KeptSlot* slot, Send send) {
    const bool before = slot && slot->written_over;
    if (slot) slot->written_over = true;
    midi::SendOutcome outcome = send();
    if (slot && leaves_slot_alone(outcome)) slot->written_over = before;
    return outcome;
}

std::string slot_list(const std::vector<KeptSlot>& slots) {
    std::vector<const KeptPatch*> sorted;
    for (const KeptSlot& s : slots)
        if (s.written_over) sorted.push_back(&s.kept);
    std::sort(sorted.begin(), sorted.end(), [](const KeptPatch* x, const KeptPatch* y) {
        return x->slot != y->slot ? x->slot < y->slot : x->channel < y->channel;
    });
    // The same slot of K1s on two channels is two slots.
    const bool channels = std::any_of(sorted.begin(), sorted.end(), [&](const KeptPatch* k) {
        return k->channel != sorted.front()->channel;
    });
    std::string text;
    for (const KeptPatch* k : sorted) {
        if (!text.empty()) text += ", ";
        text += library::slot_text(k->slot);
        if (channels) text += " (channel " + std::to_string(k->channel) + ")";
    }
    return text;
}

std::string hex_of(const midi::k1::Bytes& bytes) {
    std::string text;
    char b[4];
    for (std::uint8_t x : bytes) {
        std::snprintf(b, sizeof b, "%s%02X", text.empty() ? "" : " ", x);
        text += b;
    }
    return text;
}

// The kept patch as one single dump to its slot on its channel, in a file of its own: in the
// current folder, else in $HOME. Returns the lines that say where it went.
std::vector<std::string> rescue(const KeptPatch& k, const std::string& why) {
    const std::string slot = library::slot_text(k.slot);
    const midi::k1::Bytes dump = midi::k1::single_dump(k.data, k.slot, k.channel);
    const std::string name = rescue_file_name(k.slot, std::time(nullptr));
    const std::string failed = "corvane: " + slot + " could not be put back (" + why + ")";
    const std::string what = "a dump for " + slot + " on channel " + std::to_string(k.channel);
    std::string reasons;
    std::vector<std::string> places = {name};
    if (const char* home = std::getenv("HOME"); home && *home)
        places.push_back(std::string(home) + "/" + name);
    for (const std::string& path : places) {
        const auto error = platform::write_new_file(path, dump);
        if (!error) return {failed + "; the patch it held is saved in " + path + ", " + what};
        reasons += (reasons.empty() ? "" : "; ") + path + ": " + *error;
    }
    // Not even a file: the bytes themselves, so that the patch is still not lost.
    return {failed + ", and the patch it held could not be saved (" + reasons + ")",
            "corvane: " + what + ": " + hex_of(dump)};
}

} // namespace

std::optional<midi::SendOutcome> send_keeping(const View& c, midi::Link& link, Audition& a,
                                              const library::PatchRecord& data, int slot) {
    const int channel = link.channel;
    silence(a.note, link);
    auto kept = std::find_if(a.kept.begin(), a.kept.end(),
                             [&](const KeptSlot& k) { return is_for(k.kept, channel, slot); });
    if (a.keep && kept == a.kept.end()) {
        // While auditions hold the scratch slot, its own patch is at hand.
        const auto before = a.scratch && is_for(a.scratch->kept, channel, slot)
                                ? a.scratch->kept
                                : fetch_kept(link, slot);
        if (!before) {
            detail::show_outcome(c, midi::status_cannot_keep, false);
            return std::nullopt;
        }
        kept = a.kept.insert(a.kept.end(), KeptSlot{*before, false});
    }
    KeptSlot* entry = kept == a.kept.end() ? nullptr : &*kept;
    const midi::SendOutcome outcome = writing_over(
        entry, [&] { return midi::send_patch(link, data, slot, midi::ProgramChanges::around); });
    // The slot written over last comes back first.
    if (entry && !leaves_slot_alone(outcome)) std::rotate(kept, kept + 1, a.kept.end());
    // What Enter wrote stays.
    if (outcome.written && a.scratch && is_for(a.scratch->kept, channel, slot)) a.scratch.reset();
    after_program_change(a.note, link);
    return outcome;
}

void audition_current(const View& c, midi::Link& link, platform::Console* console, Audition& a) {
    const auto data = detail::record_to_send(c);
    if (!data) return;
    detail::show_sending(c, console);
    silence(a.note, link);
    if (!hold_scratch(a, link)) {
        detail::show_outcome(c, midi::status_cannot_keep, false);
        return;
    }
    const midi::SendOutcome outcome = writing_over(&*a.scratch, [&] {
        return midi::send_patch(link, *data, a.scratch_slot, midi::ProgramChanges::around);
    });
    after_program_change(a.note, link);
    detail::show_outcome(c, outcome.status, outcome.written);
}

void put_back_last(const View& c, midi::Link& link, platform::Console* console, Audition& a) {
    const auto last = std::find_if(a.kept.rbegin(), a.kept.rend(),
                                   [](const KeptSlot& k) { return k.written_over; });
    if (last == a.kept.rend()) {
        if (console) console->beep();
        return;
    }
    const KeptPatch k = last->kept;
    detail::show_sending(c, console);
    silence(a.note, link);
    const midi::SendOutcome outcome = put_back(link, k);
    if (outcome.written) {
        a.kept.erase(std::next(last).base());
        const auto mark = static_cast<std::uint8_t>(k.slot + 1);
        for (std::uint8_t& m : c.lib.sent_slot)
            if (m == mark) m = 0;
        // The slot holds its own patch again: nothing of the auditions' is left in it.
        if (a.scratch && is_for(a.scratch->kept, k.channel, k.slot)) a.scratch.reset();
    }
    detail::show_outcome(c, midi::put_back_text(midi::answer_for(outcome.code), k.slot),
                         outcome.written);
}

void leave_browser(Audition& a, midi::Link& link, platform::Console* console) {
    silence(a.note, link);
    if (!give_back_scratch(a, link) && console) console->beep();
}

std::vector<std::string> leave_k1_as_found(Audition& a, midi::Link& link) {
    std::vector<std::string> lines;
    // Each step on its own: a port that fails the note-off may still take the put-back.
    try {
        silence(a.note, link);
    } catch (...) {
    }
    if (a.scratch && a.scratch->written_over) {
        std::string why;
        try {
            const midi::SendOutcome outcome = put_back(link, a.scratch->kept);
            if (!outcome.written) why = midi::answer_for(outcome.code).words;
        } catch (const midi::PortFailure& f) {
            why = "the MIDI interface failed" + (f.reason.empty() ? "" : ": " + f.reason);
        } catch (...) {
            why = "the program failed while it tried";
        }
        if (!why.empty()) lines = rescue(a.scratch->kept, why);
    }
    a.scratch.reset();
    const auto left = std::count_if(a.kept.begin(), a.kept.end(),
                                    [](const KeptSlot& k) { return k.written_over; });
    if (left > 0)
        lines.push_back("corvane: " + std::to_string(left) + (left == 1 ? " slot" : " slots") +
                        " overwritten and not put back: " + slot_list(a.kept));
    return lines;
}

std::string rescue_file_name(int slot, std::time_t when) {
    std::tm local{};
    char stamp[32] = "00000000-000000";
    if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return "corvane-rescue-" + library::slot_text(slot) + "-" + stamp + ".syx";
}

} // namespace browser
