/*
 * Turns an answer code into its table row, and a row into the text shown for a slot. Callers look
 * the row up with answer_for, then pass it to status_text or put_back_text.
 */
#include "midi/answers.hpp"

#include <array>

#include "library/library.hpp"

namespace midi {

namespace {

// The size must match the rows: one too few would leave a zeroed row that matches code 0 and has
// null texts.
constexpr std::array<Answer, 7> answers = {{
    {k1::code_written, nullptr, "written", "", SlotState::written},
    {k1::code_write_error, "Write Error", "write error", "the K1 could not store the patch",
     SlotState::not_written},
    {k1::code_protected, "Protect On ", "protect on", "turn the K1's memory protect off",
     SlotState::not_written},
    {k1::code_no_card, "No Card    ", "no card", "insert a memory card into the K1",
     SlotState::not_written},
    // The K1 may have taken the patch and its answer never come back: the advice names the
    // channel (no_answer_advice).
    {k1::code_no_response, "No Response", "no response", "", SlotState::not_confirmed},
    {code_bad_reply, "Bad Reply  ", "bad reply", "something other than the K1's answer came back",
     SlotState::not_confirmed},
    {code_bad_patch, "Bad Patch  ", "bad patch", "a byte of the record is no MIDI data byte",
     SlotState::not_written},
}};

} // namespace

const Answer& answer_for(int code) {
    for (const Answer& a : answers)
        if (a.code == code) return a;
    // Ends because code_bad_reply has a row of its own; without that row this would call itself
    // forever.
    return answer_for(code_bad_reply);
}

std::string status_text(const Answer& answer, int slot) {
    // Only the written row has a null status, so only there is the slot named.
    return answer.status ? answer.status : "Sent to " + library::slot_text(slot);
}

std::string put_back_text(const Answer& answer, int slot) {
    return answer.status ? answer.status : "Back in " + library::slot_text(slot);
}

// Built at run time because the channel is not known to the table; the number is printed as given,
// with no offset added.
std::string no_answer_advice(int channel) {
    return "check that the K1's MIDI OUT is connected back to this port, that the K1 is on MIDI "
           "channel " +
           std::to_string(channel) + " and that its SysEx receive is on";
}

} // namespace midi
