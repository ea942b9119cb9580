// Every fact of the Kawai K1's MIDI wire: the header of its System Exclusive messages, their
// functions, sizes and answer codes, its channels and slots, the channel byte, the checksum and
// the line speed. Owns no state. The messages themselves are put together and told apart in
// midi/k1_messages.hpp alone; k1sim keeps its own copy of these facts on purpose, so that the
// tests check them against an independent reading of the K1.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "library/library_format.hpp"
#include "library/multi_layout.hpp"

namespace midi::k1 {

// The framing lives with the library format, which tells a SysEx file apart by it.
using library::sysex_end;
using library::sysex_start;
constexpr std::uint8_t kawai_id = 0x40; // Kawai's manufacturer number
constexpr std::uint8_t k1_group = 0x00;
constexpr std::uint8_t k1_machine = 0x03; // the K1 among Kawai's instruments
// Status bytes from here up are real-time (clock, active sensing): they may fall anywhere, even
// inside a SysEx message, and belong to no message.
constexpr std::uint8_t first_real_time = 0xF8;

// Functions, the fourth byte of every message: F0 40 0n function 00 03 ...
constexpr std::uint8_t fn_one_request = 0x00;   // ... memory number F7: asks for a one dump
constexpr std::uint8_t fn_block_request = 0x01; // ... memory block F7: asks for a block dump
constexpr std::uint8_t fn_one_dump = 0x20;      // one patch
constexpr std::uint8_t fn_block_dump = 0x21;    // 32 singles (or 32 multis)
constexpr std::uint8_t fn_id_request = 0x60;    // F0 40 0n 60 F7: is a K1 on channel n?
constexpr std::uint8_t fn_id_answer = 0x61;     // F0 40 0n 61 00 03 F7: yes

// The number byte closing the header: in a one dump singles 0-63 of the memory, then multis up
// to 95; a block dump names its half-bank of singles (A-D, a-d) or the multis.
constexpr std::uint8_t first_multi_number = 64, last_multi_number = 95;
constexpr std::uint8_t block_upper_singles = 0x00, block_lower_singles = 0x20;
constexpr std::uint8_t block_multis = 0x40;

// The K1's answers to a dump, in the function byte's place.
constexpr std::uint8_t code_written = 0x40;
constexpr std::uint8_t code_write_error = 0x41;
constexpr std::uint8_t code_protected = 0x42;
constexpr std::uint8_t code_no_card = 0x43; // also the answer to a block request for the card
// Given to an empty reply; the K1 itself never sends it.
constexpr std::uint8_t code_no_response = 0x44;
// Every answer code the K1 could send lies here; anything else is no answer of its own.
constexpr std::uint8_t first_answer_code = 0x40, last_answer_code = 0x4F;

// Message sizes. A header is F0 40 0n function 00 03 memory number; a patch travels with its
// checksum.
constexpr int header_size = 8;
constexpr int single_size = library::patch_record_size; // a K1 single's data: one library record
constexpr int multi_size = library::multi::data_size; // a multi's data
constexpr int block_patches = 32;
constexpr int single_dump_size = header_size + single_size + 2;                           // 97
constexpr int multi_dump_size = header_size + multi_size + 2;                             // 85
constexpr int block_dump_size = header_size + block_patches * (single_size + 1) + 1;      // 2825
constexpr int multi_block_dump_size = header_size + block_patches * (multi_size + 1) + 1; // 2441
constexpr int block_request_size = header_size + 1;                                       // 9
static_assert(single_dump_size == 97 && multi_dump_size == 85 && block_dump_size == 2825 &&
              multi_block_dump_size == 2441 && block_request_size == 9);

// MIDI channels 1..16; the K1 listens on one of them.
constexpr int first_channel = 1, last_channel = 16;
constexpr bool valid_channel(int channel) {
    return channel >= first_channel && channel <= last_channel;
}

// 64 singles in the internal memory (slots 0-63, IA1-iD8), 64 on the card (64-127, EA1-eD8).
constexpr int memory_slots = 64;
constexpr int slot_count = 2 * memory_slots;

// The channel byte of MIDI channel 1..16. Masked, so that no channel can reach the wire as a
// status byte.
constexpr std::uint8_t channel_byte(int midi_channel) {
    return static_cast<std::uint8_t>((midi_channel - 1) & 0x0F);
}

// Where the first byte that is no MIDI data byte (bit 7 set) lies in `n` bytes, or -1. Such a
// byte inside a dump would end the message early and reach the K1, and every device behind it, as
// a status byte: a patch holding one is never sent.
constexpr int first_status_byte(const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (data[i] & 0x80) return static_cast<int>(i);
    return -1;
}

// MIDI's line speed; with a start and a stop bit a byte is 10 bits, 320 µs on the wire.
constexpr int midi_baud = 31250;
constexpr std::chrono::microseconds byte_time{10 * 1'000'000 / midi_baud};
static_assert(byte_time.count() == 320);

// The K1 sums the data bytes onto 0xA5 and keeps the low 7 bits, so the checksum is a data byte
// itself and can never end the message.
constexpr std::uint8_t checksum(const std::uint8_t* data, std::size_t n) {
    unsigned sum = 0xA5;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum & 0x7F);
}

} // namespace midi::k1
