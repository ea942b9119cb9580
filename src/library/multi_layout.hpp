// Where each field of a K1 multi lives in its 75 data bytes, which single each of its eight
// sections plays, and whether a section plays at all. `corvane-lib multis` and the warning of a
// send that would change what a multi plays read a multi through here.
// Pure: owns no state, reads only the bytes it is given; uses nothing above platform.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace library::multi {

// A multi's data bytes as the K1 sends them, without the checksum.
constexpr int data_size = 75;
using Data = std::span<const std::uint8_t, data_size>;
using Record = std::array<std::uint8_t, data_size>;

constexpr int section_count = 8;
// A memory holds 32 multis; multis 0-31 are the internal memory's, 32-63 the card's.
constexpr int per_memory = 32;
constexpr int multi_count = 2 * per_memory;

constexpr int name_at = 0, name_length = 10;
constexpr int volume_at = 10;
// Per-section fields: eight bytes each, sections 1 to 8, so section s (0..7) reads at + s.
constexpr int single_at = 11;   // 0-63: the single of the multi's own memory, IA1 ... iD8
constexpr int low_key_at = 19;  // the lowest key of the section's range, 0-127
constexpr int high_key_at = 27; // the highest
constexpr int modes_at = 35;    // bits 0-3 poly mode, bits 4-5 output, bit 6 play mode bit 0
constexpr int channel_at = 43;  // bits 0-3 receive channel - 1, 4-5 velocity switch, bit 6 play
                                // mode bit 1
constexpr int transpose_at = 51, tune_at = 59, level_at = 67;

// How a section plays, from its two play-mode bits. The K1 names three ways of playing: from its
// own keyboard, from MIDI, or both. The real multi dump at hand holds 0 in section 1 and 1 in
// sections 2-8, each of those listening on its own channel (2-8) as a sequencer's parts would:
// both values play. The value the three leave, 3, is the one that turns a section off.
enum class PlayMode { keyboard = 0, midi = 1, mix = 2, off = 3 };

struct Section {
    int single = 0; // the stored number: 0-63 names a single of the multi's memory
    int low_key = 0, high_key = 127;
    int channel = 1; // 1-16
    PlayMode mode = PlayMode::keyboard;
    bool plays() const { return mode != PlayMode::off; }
};

inline int byte_at(Data d, int at) {
    return d[static_cast<std::size_t>(at)];
}
// The name as stored: 10 bytes, blank padded.
std::string name(Data d);
inline int volume(Data d) {
    return byte_at(d, volume_at);
}
// Section s, 0..7.
Section section(Data d, int s);

// "keyboard", "MIDI", "keyboard and MIDI", "off".
const char* play_mode_text(PlayMode m);
// A key by name, with middle C (key 60) as C3: "C-2" for key 0, "G8" for 127.
std::string key_text(int key);

// Multi 0..63 as the K1 shows it: "IA-1" ... "ID-8" in the internal memory, "EA-1" ... "ED-8" on
// the card. A single of the same place is written without the hyphen ("IA1").
std::string multi_text(int multi);
// The slot (0..127) that section `s` of multi `multi` plays: its single number in the multi's
// own memory. -1 for a stored number past the memory's 64 singles.
int played_slot(int multi, const Section& s);

} // namespace library::multi
