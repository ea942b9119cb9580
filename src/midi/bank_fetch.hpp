// Asking the K1 for what it holds: a bank of 32 singles by block request, asked again when it
// comes cut short, damaged or not at all; one slot by one-patch request; and whether a K1 answers
// the machine ID request on a channel. Each returns what came, checked, for the caller to say in
// its own words; none draws. Talks through the port driver on the link's channel; every wait is
// bounded, and time the program spends stopped is not counted against it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "midi/k1_messages.hpp"
#include "midi/link.hpp"

namespace midi {

// Every request gets this long after it has left on the wire: the 2,825-byte answer takes 0.9 s
// at MIDI speed, and the K1 may pause before it starts.
inline constexpr std::chrono::milliseconds block_wait{1900};
// The 97-byte single dump takes 31 ms; the K1 is given the same pause before it.
inline constexpr std::chrono::milliseconds patch_wait{1000};
// Requests for one dump before it is given up on.
inline constexpr int fetch_attempts = 3;

// What came back for a request, after the last attempt.
struct Fetched {
    enum class Kind {
        whole,      // the dump, whole and sound (every checksum right)
        never_came, // nothing for the request before its wait ran out
        cut,        // the start of the dump, then silence or another message
        damaged,    // a dump of the right kind that failed a check
        answered,   // one of the K1's answer codes instead of the dump
    };
    Kind kind = Kind::never_came;
    k1::Bytes dump;      // whole: the dump as it came; cut or damaged: what came of it
    std::string problem; // damaged: what is wrong with it, in words (k1::block_problem)
    int code = 0;        // answered: the K1's code; 0x43 for a card bank means no card
    bool no_card() const { return kind == Kind::answered && code == k1::code_no_card; }
};

// Told while a dump comes in: the attempt (1..fetch_attempts) and the dump's bytes so far.
using FetchProgress = std::function<void(int attempt, std::size_t bytes)>;

// The bank's block dump. A card bank the K1 answers "no card" for is not asked again; for an
// internal bank that answer (code 43) can only be another device's message, and is passed over.
Fetched fetch_bank(Link& link, const k1::Bank& bank, const FetchProgress& progress = {});

// The single dump of slot 0..127 (97 bytes, its checksum checked).
Fetched fetch_patch(Link& link, int slot);

// True when the K1 answers the machine ID request on `channel`. Other devices' messages may come
// first; a few replies are heard out before the channel is given up on.
bool answers_id_request(Link& link, int channel);

} // namespace midi
