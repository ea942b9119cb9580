// The simulated K1 itself: its memory of singles and multis, its MIDI input parser and the
// answers it gives. Owns no file descriptors and knows no clock; the event loop in main.cpp feeds
// it bytes in arrival order and puts its answers on the wire. Its K1 facts (sizes, functions,
// answer codes, checksum) are written here again on purpose, apart from midi/k1_sysex.hpp: the
// tests take k1sim for the K1, so a fault in the program's own copy must not carry over into the
// oracle that checks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace k1sim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int single_size = 87; // one single patch without its checksum
inline constexpr int singles_per_memory = 64;
inline constexpr int slot_count = 2 * singles_per_memory; // internal 0-63, card 64-127
inline constexpr int single_dump_size = 97;               // 8 header + 87 data + checksum + F7
inline constexpr int block_dump_size = 2825;              // 8 header + 32 x (87 + checksum) + F7
inline constexpr int multi_size = 75;                     // one multi without its checksum
inline constexpr int multis_per_memory = 32;
inline constexpr int multi_count = 2 * multis_per_memory; // internal 0-31, card 32-63
inline constexpr int multi_dump_size = 85;                // 8 header + 75 data + checksum + F7
inline constexpr int multi_block_dump_size = 2441;        // 8 header + 32 x (75 + checksum) + F7

using Single = std::array<std::uint8_t, single_size>;
using Multi = std::array<std::uint8_t, multi_size>;

// What the command line sets about the K1's behaviour (pacing and delivery faults live in the
// event loop, which applies them to every answer alike).
struct Settings {
    int channel = 1; // 1-16
    std::optional<int> reply_channel;
    bool card = false;
    bool protect = false;
    // Memory protect turns on once this many writes have been stored.
    std::optional<int> protect_after_writes;
    bool write_error = false;
    // SysEx receive off: dumps and requests go unheard, and the machine ID request too when
    // `sysex_off_silent`; otherwise it is still answered.
    bool sysex_off = false;
    bool sysex_off_silent = false;
    std::set<int> drop_block;   // 1-based numbers of block requests to ignore
    std::set<int> damage_block; // 1-based numbers of block answers to damage
    std::set<int> stuck_slots;  // slots 0-127 that answer "written" yet keep what they hold
};

// Answer codes of a write.
enum : std::uint8_t {
    answer_written = 0x40,
    answer_write_error = 0x41,
    answer_protected = 0x42,
    answer_no_card = 0x43,
};

std::uint8_t checksum(const std::uint8_t* data, std::size_t n);
Single init_single();
Multi init_multi();

// The result of feeding one byte.
struct Event {
    bool message_done = false; // the byte completed a message (of any kind)
    std::optional<Bytes> answer;
    std::string note;  // why a complete message got no answer, for the log; may be empty
    std::string heard; // a note on or off or a program change, e.g. "program 5 channel 1"
};

struct K1 {
    Settings settings;
    std::array<Single, slot_count> memory;
    // Multis A-1 ... D-8 (patch numbers 64-95 in a dump) of memory 0, then of the card.
    std::array<Multi, multi_count> multis;
    int program = 0; // last program change on our channel
    int block_requests = 0;
    int block_answers = 0;
    int writes = 0; // writes stored (or answered as stored), one-patch and block alike

    explicit K1(Settings s);
    Event feed(std::uint8_t byte);
    // True in the middle of a message: the next byte continues it.
    bool busy() const { return in_sysex_ || !data_.empty(); }
    // The whole memory as six block dumps on the K1's channel: internal singles IA-ID and
    // iA-iD, internal multis, then the same three of the card.
    Bytes memory_dump() const;

  private:
    // Parser state: running status for channel messages, a collected System Exclusive message.
    std::uint8_t status_ = 0;
    int data_needed_ = 0;
    Bytes data_;
    bool in_sysex_ = false;
    Bytes sysex_;
    std::size_t sysex_length_ = 0; // real length; sysex_ keeps only the first bytes of a huge one

    Event channel_message();
    Event sysex_message();
    std::uint8_t write_single(int memory_number, int patch, const std::uint8_t* message,
                              std::size_t length);
    std::uint8_t write_block(int memory_number, int block, const Bytes& message);
    std::uint8_t write_refusal(int memory_number) const;
    Bytes header(std::uint8_t function) const;
    Bytes header(std::uint8_t function, int channel) const;
    Bytes write_answer(std::uint8_t code) const;
    Bytes single_dump(int memory_number, int patch) const;
    Bytes multi_dump(int memory_number, int patch) const;
    Bytes block_dump(int memory_number, int block, int channel) const;
    Bytes multi_block_dump(int memory_number, int channel) const;
};

// Gives every single and multi, internal and card, a patch of its own drawn from `seed`: valid
// values, a name that tells the slot, different for each seed and the same on every machine.
void scramble(K1& k1, std::uint32_t seed);

// Fills memory from the SysEx messages of a .syx file. Returns an error text, or nothing on
// success; warnings (messages that are skipped) go to `warnings`.
std::optional<std::string> load_syx(K1& k1, const Bytes& file, std::vector<std::string>& warnings);

} // namespace k1sim
