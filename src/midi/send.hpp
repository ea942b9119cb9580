// Sending to the K1: one patch into one slot, or a bank as one block dump, each with the K1's
// answer; and the port listing of --list-ports. The browser's Enter and corvane-lib's send both
// send through here. Takes the link and plain values and returns what the K1 answered; never
// draws and never touches the library. Talks to the port only through the port driver.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/library_format.hpp"
#include "midi/answers.hpp"
#include "midi/k1_messages.hpp"
#include "midi/link.hpp"

namespace midi {

class MpuPort;

using k1::RecordView;

// What became of one send.
struct SendOutcome {
    int code;           // the K1's answer code (reply_code), or code_bad_patch
    std::string status; // the status text, 11 characters (status_text)
    bool written;       // the K1 took the patch into the slot
};

// The outcome of a record that may not go on the wire at all, or nothing when it may.
std::optional<SendOutcome> refusal(RecordView data);

// Whether a send selects the slot so that the K1 plays what it now holds: a program change to
// another slot before the dump, so that the one to the slot after it is a real change (the
// browser's way, so the user hears the patch), or none at all (a bank being filled).
enum class ProgramChanges { none, around };

// Sends `data` to slot 0..127 of the K1 on the link's channel and waits for the K1's answer. A
// refused record goes nowhere. Opens the link's port at the first send; may end the program with
// the port failure, or with an exit signal while it waits.
SendOutcome send_patch(Link& link, RecordView data, int slot, ProgramChanges changes);

// Sends 32 records to bank `bank` as one block dump, which the K1 answers like a single dump
// (within block_store_wait). The outcome's status names the bank's first slot.
SendOutcome send_bank(Link& link, const k1::Bank& bank,
                      std::span<const library::PatchRecord, k1::block_patches> records);

// How long the K1 is given to store a block and answer after the block's last byte has left on
// the wire. A GUESS: the K1's documents say that a block dump is answered, not how long storing
// 32 patches takes; a real K1 may need more or less. A missing answer within it is "not
// confirmed", never "not written".
inline constexpr std::chrono::milliseconds block_store_wait{2000};

// Sends a dump that is whole as it stands, on the link's channel (k1::on_channel), and waits for
// the K1's answer: a block up to block_store_wait, one single or multi as send_patch does. For
// the internal memory an answer of code 43 ("no card") is passed over like another device's
// message. No program change goes with it.
SendOutcome send_dump(Link& link, std::span<const std::uint8_t> dump,
                      const k1::DumpTarget& target);
// Sends one channel message (a note) on the link, which nothing answers. Returns when its last
// byte will have left on the wire. May end the program like a send.
std::chrono::steady_clock::time_point play(Link& link, std::span<const std::uint8_t> message);
// When the last byte written on the link will have left on the wire; the clock's epoch when
// nothing was ever written.
std::chrono::steady_clock::time_point wire_free(const Link& link);

// The link's port, made from its --port and --baud at the first use and kept.
MpuPort& port_of(Link& link);

// The rawmidi ports found, for --list-ports: a heading line, then one line per port with its
// directions, device and name. Empty when there is none.
std::vector<std::string> port_listing();

// When port_listing() finds none: lines for the error stream saying what to check, from what
// `snd_dir` (the kernel's sound devices, /dev/snd) holds.
std::vector<std::string> no_port_advice(const std::string& snd_dir = "/dev/snd");

} // namespace midi
