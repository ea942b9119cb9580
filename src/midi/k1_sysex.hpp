// The Kawai K1's System Exclusive framing: the header bytes of its messages and the checksum of
// its patch data. Shared by the send operation and the library tool; owns no state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace midi::k1 {

constexpr std::uint8_t sysex_start = 0xF0;
constexpr std::uint8_t sysex_end = 0xF7;
constexpr std::uint8_t kawai_id = 0x40; // Kawai's manufacturer number
constexpr std::uint8_t k1_group = 0x00;
constexpr std::uint8_t k1_machine = 0x03;    // the K1 among Kawai's instruments
constexpr std::uint8_t fn_one_dump = 0x20;   // one patch
constexpr std::uint8_t fn_block_dump = 0x21; // 32 singles (or 32 multis)

// The K1 sums the data bytes onto 0xA5 and keeps the low 7 bits, so the checksum is a data byte
// itself and can never end the message.
constexpr std::uint8_t checksum(const std::uint8_t* data, std::size_t n) {
    unsigned sum = 0xA5;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum & 0x7F);
}

} // namespace midi::k1
