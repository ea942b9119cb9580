// `fetch`: asks a K1 for its single patches, bank by bank, and makes a library of what it sends.
// Talks to the K1 through the same MIDI back ends and port driver as the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "command_parts.hpp"
#include "midi/k1_sysex.hpp"
#include "midi/port.hpp"

namespace corvlib {

// One half of a K1 memory: 32 singles, asked for with one block request.
struct Bank {
    const char* group;   // the library group it becomes, 6 characters
    std::uint8_t memory; // 0 internal, 1 card
    std::uint8_t block;  // 0x00 the upper singles, 0x20 the lower
    int first_slot;      // slot number of its first patch, 0..96
};

inline constexpr Bank internal_banks[] = {{"INT I ", 0, midi::k1::block_upper_singles, 0},
                                          {"INT i ", 0, midi::k1::block_lower_singles, 32}};
inline constexpr Bank card_banks[] = {{"CARD E", 1, midi::k1::block_upper_singles, 64},
                                      {"CARD e", 1, midi::k1::block_lower_singles, 96}};

// Every request gets this long after it has left on the wire: the 2,825-byte answer takes
// 0.9 s at MIDI speed, and the K1 may pause before it starts.
inline constexpr std::chrono::milliseconds block_wait{1900};
// Requests per bank before giving up on it.
inline constexpr int block_attempts = 3;

// F0 40 0n 01 00 03 mm bb F7.
std::vector<std::uint8_t> block_request(const Bank& b, int channel);

// What makes `dump` unfit to stand for bank `b` on `channel`, or an empty text when it is a
// whole, sound block dump: header, length, end byte and all 32 checksums are checked.
std::string block_problem(const std::vector<std::uint8_t>& dump, const Bank& b, int channel);

// One bank asked for as `fetch` asks (again when it comes cut short or damaged), through a port
// already in UART mode. On success `dump` is the whole, checked block dump; otherwise `why` is the
// whole message, and `no_card` tells that the K1 answered that it has no card. A bar shows the
// bank coming in on `err` when `progress` is set.
struct BankFetch {
    bool ok = false;
    bool no_card = false;
    std::vector<std::uint8_t> dump;
    std::string why;
};
BankFetch fetch_bank_dump(midi::MpuPort& port, const Bank& b, int channel, std::ostream& err,
                          bool progress);

int fetch_command(const Parsed& p, std::ostream& err);

} // namespace corvlib
