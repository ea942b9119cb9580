// What the K1's answer to a dump means: the one table of its answer codes, with the text the
// browser's status field shows for each, the words corvane-lib reports it in, what to do about
// it, and what it tells of the slot. Pure data; a new answer is a row here and nowhere else.
#pragma once

#include <string>

#include "midi/k1_sysex.hpp"

namespace midi {

// Given to a reply that carries no code the K1 sends, or is cut before its code byte.
constexpr int code_bad_reply = -1;
// Given to a record that was not sent at all: a byte of it is no MIDI data byte.
constexpr int code_bad_patch = -2;

// What an answer tells of the slot the dump was for.
enum class SlotState {
    written,       // the K1 took the patch
    not_written,   // the K1 refused it, or it never went out
    not_confirmed, // the answer was lost or garbled: the K1 may hold the patch or not
};

struct Answer {
    int code;
    const char* status; // the browser's status text, 11 characters; none for written, whose
                        // text names the slot (status_text)
    const char* words;  // corvane-lib's name for it
    const char* advice; // what to do about it; "" when none, or when it names the channel
    SlotState slot;
};

// The row of `code`; any code without one of its own is a bad reply.
const Answer& answer_for(int code);

// The status field's text for an answer to a dump into `slot`: "Sent to IA1" for a written one.
std::string status_text(const Answer& answer, int slot);

// The status text for an answer to a put-back of `slot`, a slot given back what it held before:
// "Back in IA1" for a written one.
std::string put_back_text(const Answer& answer, int slot);

// The browser's own status texts, for a send that nothing went out for.
inline constexpr const char* status_cannot_keep = "Cannot Keep"; // the slot's patch not fetched
inline constexpr const char* status_lib_changed = "Lib Changed"; // the library rewritten since

// What to check when the K1 does not answer on `channel`.
std::string no_answer_advice(int channel);

} // namespace midi
