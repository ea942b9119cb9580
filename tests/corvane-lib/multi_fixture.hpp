// K1 multis made to order for the tests, written field by field from the layout of a multi's 75
// bytes, and small builders of the files that hold them: block dumps of multis and a Standard
// MIDI File that carries SysEx messages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/k1_messages.hpp"

namespace multi_fixture {

using Bytes = std::vector<std::uint8_t>;
using Record = std::array<std::uint8_t, 75>;

// One section: the single it plays (0-63), its key range, receive channel 1-16 and play mode
// (0 keyboard, 1 MIDI, 2 both, 3 off).
struct Sec {
    int single = 0, low = 0, high = 127, channel = 1, mode = 0;
};

// Poly mode, output, velocity switch, transpose, tune and level are set to values of their own,
// so that a reader taking them for the fields above would show it.
inline Record record(const std::string& name, const std::array<Sec, 8>& secs, int volume = 80) {
    Record r{};
    for (int i = 0; i < 10; ++i)
        r[i] = static_cast<std::uint8_t>(i < static_cast<int>(name.size()) ? name[i] : ' ');
    r[10] = static_cast<std::uint8_t>(volume);
    for (int s = 0; s < 8; ++s) {
        const Sec& c = secs[s];
        r[11 + s] = static_cast<std::uint8_t>(c.single);
        r[19 + s] = static_cast<std::uint8_t>(c.low);
        r[27 + s] = static_cast<std::uint8_t>(c.high);
        r[35 + s] = static_cast<std::uint8_t>(0x09 | 0x20 | (c.mode & 1) << 6);
        r[43 + s] = static_cast<std::uint8_t>((c.channel - 1) | 0x30 | (c.mode >> 1 & 1) << 6);
        r[51 + s] = 30, r[59 + s] = 45, r[67 + s] = 90;
    }
    return r;
}

// The block dump of 32 multis of memory 0 or 1, on `channel`.
inline Bytes block(const std::vector<Record>& multis, int memory, int channel = 1) {
    Bytes data;
    for (const Record& m : multis) data.insert(data.end(), m.begin(), m.end());
    return midi::k1::block_dump(midi::k1::multi_banks[static_cast<std::size_t>(memory)], data,
                                channel);
}

// A format-0 MIDI file of one track that holds `messages` as F0 events, a tenth of a beat apart.
inline Bytes midi_file(const std::vector<Bytes>& messages) {
    auto be = [](Bytes& out, std::uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto vlq = [](Bytes& out, std::uint32_t v) {
        Bytes rev{static_cast<std::uint8_t>(v & 0x7F)};
        while (v >>= 7) rev.push_back(static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
        out.insert(out.end(), rev.rbegin(), rev.rend());
    };
    Bytes track;
    for (const Bytes& m : messages) {
        vlq(track, 48);
        track.push_back(0xF0);
        vlq(track, static_cast<std::uint32_t>(m.size() - 1));
        track.insert(track.end(), m.begin() + 1, m.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    be(out, static_cast<std::uint32_t>(track.size()), 4);
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

} // namespace multi_fixture
