// The K1's System Exclusive messages: the one place where one is put together or told apart. Builds
// the one-single and block dumps, the one-patch, block and machine ID requests and the program
// change; finds the K1's header in what came back, reads its answer code and judges a dump the K1
// sent. Pure functions of bytes over the wire facts of midi/k1_sysex.hpp: no port, no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/library_format.hpp"
#include "midi/k1_sysex.hpp"

namespace midi::k1 {

using Bytes = std::vector<std::uint8_t>;
// The 87 data bytes of one single, wherever they lie.
using RecordView = std::span<const std::uint8_t, single_size>;
// The 75 data bytes of one multi.
using MultiView = std::span<const std::uint8_t, multi_size>;

// One half of a K1 memory: 32 singles, what one block request asks for and one block dump holds.
struct Bank {
    const char* name;    // as slots name it: "INT I" holds IA1-ID8, "CARD e" eA1-eD8
    std::uint8_t memory; // 0 the internal memory, 1 the card
    std::uint8_t block;  // block_upper_singles (banks A-D) or block_lower_singles (a-d)
    int first_slot;      // 0, 32, 64 or 96
    constexpr bool on_card() const { return memory == 1; }
    constexpr bool holds(int slot) const {
        return slot >= first_slot && slot < first_slot + block_patches;
    }
    // A block of 32 multis (multi_banks): first_slot is then its first multi, 0 or 32, and
    // holds() tells multis 0..63.
    constexpr bool of_multis() const { return block == block_multis; }
};
inline constexpr std::array<Bank, 4> banks = {{
    {"INT I", 0, block_upper_singles, 0},
    {"INT i", 0, block_lower_singles, 32},
    {"CARD E", 1, block_upper_singles, 64},
    {"CARD e", 1, block_lower_singles, 96},
}};
// The bank of slot 0..127.
constexpr const Bank& bank_of(int slot) {
    return banks[static_cast<std::size_t>(slot / block_patches)];
}
// The banks that hold slots first .. first + count - 1, in slot order; none for count 0.
std::vector<Bank> banks_holding(int first, int count);

// The memory's third block: its 32 multis, "INT multis" 0-31 (IA-1 ... ID-8) and "CARD multis"
// 32-63 (EA-1 ... ED-8).
inline constexpr std::array<Bank, 2> multi_banks = {{
    {"INT multis", 0, block_multis, 0},
    {"CARD multis", 1, block_multis, library::multi::per_memory},
}};
// Everything a K1 holds, block by block: the internal memory's singles I and i and its multis,
// then the card's three. A whole backup keeps them in this order.
inline constexpr std::array<Bank, 6> memory_blocks = {
    {banks[0], banks[1], multi_banks[0], banks[2], banks[3], multi_banks[1]}};
// The block of multi 0..63.
constexpr const Bank& multi_bank_of(int multi) {
    return multi_banks[static_cast<std::size_t>(multi / library::multi::per_memory)];
}
// The length of a block's dump (2,825 or 2,441 bytes) and the data bytes of one of its records
// without the checksum (87 or 75).
constexpr int dump_size(const Bank& b) {
    return b.of_multis() ? multi_block_dump_size : block_dump_size;
}
constexpr int record_size(const Bank& b) {
    return b.of_multis() ? multi_size : single_size;
}
// Record i (0..31) of block `b` by name: "IA1" for a single, "IA-1" for a multi.
std::string record_text(const Bank& b, int i);

// Messages to the K1. Slots are 0..127 and channels 1..16 (midi/k1_sysex.hpp); the callers keep
// to them.
// F0 40 0n 20 00 03 mm pp, the 87 bytes, their checksum, F7: one single into one slot (97 bytes).
Bytes single_dump(RecordView data, int slot, int channel);
// F0 40 0n 21 00 03 mm bb, 32 times a record and its checksum, F7 (2,825 bytes).
Bytes block_dump(std::span<const library::PatchRecord, block_patches> records, const Bank& bank,
                 int channel);
// The same for a block of either kind, from its 32 records' data bytes one after another
// (32 x 87 or 32 x 75).
Bytes block_dump(const Bank& bank, std::span<const std::uint8_t> records, int channel);
// F0 40 0n 20 00 03 mm pp, the 75 bytes, their checksum, F7: multi 0..63 (pp 64-95, 85 bytes).
Bytes multi_dump(MultiView data, int multi, int channel);
// F0 40 0n 00 00 03 mm pp F7: asks for the single dump of one slot.
Bytes patch_request(int slot, int channel);
// The same for the dump of multi 0..63 (pp 64-95).
Bytes multi_request(int multi, int channel);
// F0 40 0n 01 00 03 mm bb F7: asks for the block dump of one bank.
Bytes block_request(const Bank& bank, int channel);
// F0 40 0n 60 F7: is there a K1 on this channel?
Bytes id_request(int channel);
// Cn pp: the K1 on the channel plays program 0..127.
std::array<std::uint8_t, 2> program_change(int program, int channel);
// 9n kk vv: the K1 on the channel sounds key 0..127 at velocity 1..127.
std::array<std::uint8_t, 3> note_on(int key, int velocity, int channel);
// 8n kk 00: and lets it go.
std::array<std::uint8_t, 3> note_off(int key, int channel);

// What came back. Real-time bytes (0xF8 and up: clock, active sensing) fall anywhere, even
// inside a SysEx message, and belong to no message.
constexpr bool is_real_time(std::uint8_t b) {
    return b >= first_real_time;
}
// The three bytes every message of the K1 on `channel` opens with: F0 40 0n.
constexpr std::array<std::uint8_t, 3> header(int channel) {
    return {sysex_start, kawai_id, channel_byte(channel)};
}
// A message of a K1 on any channel: F0 40 0n, a function, 00 03. A file's dumps may have been
// made on any channel.
bool is_k1_message(std::span<const std::uint8_t> message);
// True when `message` opens with header(channel).
bool opens_with_header(std::span<const std::uint8_t> message, int channel);
// Where header(channel) first starts in `bytes`, or nothing.
std::optional<std::size_t> header_at(std::span<const std::uint8_t> bytes, int channel);

// What of received bytes can belong to an answer: SysEx bytes, and data bytes no status byte has
// claimed. Channel messages (notes from a keyboard on a merge box, with running status) and
// system common messages are whole messages of another device; real-time bytes belong to none.
Bytes answer_bytes(const Bytes& received);
// The K1's header and the code byte after it are in the received bytes.
bool holds_answer(const Bytes& received, int channel);
// The received bytes hold F0 40 0n 61 00 03 F7, the K1's answer to the machine ID request.
bool is_id_answer(const Bytes& received, int channel);
// A message of the K1 on `channel` (real-time bytes taken out) is one of its answers, 40-4F.
bool is_answer_message(std::span<const std::uint8_t> message, int channel);

// What makes `dump` unfit to stand for bank `b` (of singles or of multis) on `channel`, in
// words, or an empty text when it is a whole, sound block dump: its header, length, end byte and
// all 32 checksums are checked, and every data byte must be one.
std::string block_problem(const Bytes& dump, const Bank& b, int channel);
// The same for the single dump of one slot.
std::string single_problem(const Bytes& dump, int slot, int channel);
// Record i (0..31) of a block dump that block_problem passed.
RecordView block_record(const Bytes& dump, int i);
// The same for a block of either kind: record_size(b) data bytes.
std::span<const std::uint8_t> block_record(const Bytes& dump, const Bank& b, int i);
// The same as single_problem for the dump of multi 0..63.
std::string multi_problem(const Bytes& dump, int multi, int channel);

// A dump as it stands with its channel byte made the one of `channel`: the memory it writes and
// the data stay as they are, and so do its checksums, which cover the data alone.
Bytes on_channel(std::span<const std::uint8_t> dump, int channel);

// What a dump found in a file writes into when the K1 takes it: a whole block, one single or
// one multi.
struct DumpTarget {
    enum class Kind { block, single, multi };
    Kind kind = Kind::block;
    Bank bank = banks[0]; // the block written, or the block that holds the single or multi
    int number = 0;       // single: its slot 0..127; multi: 0..63; block: bank.first_slot
    // "INT I", "IA5", "multi IA-3".
    std::string name() const;
};
// What the K1 message `message` (a K1's on any channel, F0 40 0n fn 00 03 mm pp ...) writes, or
// nothing when it is no dump of a single, a multi or a block, or names no memory.
std::optional<DumpTarget> dump_target(std::span<const std::uint8_t> message);
// Why `message` is not a whole, sound dump for `target` on its own channel, or "".
std::string dump_problem(const Bytes& message, const DumpTarget& target);

} // namespace midi::k1

namespace midi {

// The K1's answer to a dump as its code: 0x40 written (only behind the K1's own header on this
// channel), 0x41..0x43 its refusals, 0x44 for an empty reply (or one of other devices' channel,
// system common and real-time messages only), -1 for a reply that carries no code the K1 sends.
// The K1 answers F0 40 0n code ...; other devices on the same MIDI IN may have sent bytes first,
// so the header is searched for. Without one, the reply's third byte stands for the code, but only
// a refusal is believed from it. A pure function of the bytes.
int reply_code(const std::vector<std::uint8_t>& reply, int channel);

} // namespace midi
