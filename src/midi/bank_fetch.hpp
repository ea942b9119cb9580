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
    // Of a block (fetch_block): the block requests made, and when the block came damaged or cut
    // short twice and was asked for patch by patch, what was wrong with it as it came. A whole
    // block made of its patches is the block the K1 would have sent.
    int requests = 0;
    std::string spoilt_block;
    // Not whole even patch by patch: the first patch that did not come whole, and how.
    std::string patch_failure;
};

// Told while a dump comes in: the attempt (1..fetch_attempts) and the dump's bytes so far.
using FetchProgress = std::function<void(int attempt, std::size_t bytes)>;

// The bank's block dump. A card bank the K1 answers "no card" for is not asked again; for an
// internal bank that answer (code 43) can only be another device's message, and is passed over.
Fetched fetch_bank(Link& link, const k1::Bank& bank, const FetchProgress& progress = {});

// The single dump of slot 0..127 (97 bytes, its checksum checked).
Fetched fetch_patch(Link& link, int slot);
// The dump of multi 0..63 (85 bytes, its checksum checked).
Fetched fetch_multi(Link& link, int multi);

// Damaged or cut answers to a block request after which the block is asked for patch by patch:
// an interface that damages or drops long SysEx does it every time, and the one-patch dumps
// (97 and 85 bytes) are too short for it; 64 x 106 bytes on the wire in all, about the block's
// own time.
inline constexpr int spoilt_before_patches = 2;

// The dump of any block, singles or multis, asked for as fetch_bank does; with `patch_by_patch`,
// a block that comes damaged or cut short spoilt_before_patches times is asked for one patch at a
// time and put together again.
Fetched fetch_block(Link& link, const k1::Bank& bank, bool patch_by_patch,
                    const FetchProgress& progress = {});
// One block request and what came for it, asked only once: for a check of the link, which wants
// to see each fault as it is, not to get past it.
Fetched ask_block_once(Link& link, const k1::Bank& bank);

// True when the K1 answers the machine ID request on `channel`. Other devices' messages may come
// first; a few replies are heard out before the channel is given up on.
bool answers_id_request(Link& link, int channel);

} // namespace midi
