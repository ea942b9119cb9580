/*
 * Decodes a multi's raw bytes into Section values, which played_slot and play_mode_text then turn
 * into a single's slot and display text.
 */
#include "library/multi_layout.hpp"

namespace library::multi {

std::string name(Data d) {
    return std::string(d.begin() + name_at, d.begin() + name_at + name_length);
}

Section section(Data d, int s) {
    Section out;
    out.single = byte_at(d, single_at + s);
    out.low_key = byte_at(d, low_key_at + s);
    out.high_key = byte_at(d, high_key_at + s);
    const int modes = byte_at(d, modes_at + s), channel = byte_at(d, channel_at + s);
    out.channel = (channel & 0x0F) + 1;
    // Channel bit 6 is the high bit and modes bit 6 the low one, so 1 and 0 give 2, mix.
    out.mode = static_cast<PlayMode>(((channel >> 6) & 1) << 1 | ((modes >> 6) & 1));
    return out;
}

const char* play_mode_text(PlayMode m) {
    switch (m) {
    case PlayMode::keyboard:
        return "keyboard";
    case PlayMode::midi:
        return "MIDI";
    case PlayMode::mix:
        return "keyboard and MIDI";
    case PlayMode::off:
        break;
    }
    return "off";
}

std::string key_text(int key) {
    static constexpr const char* names[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                            "F#", "G",  "G#", "A",  "A#", "B"};
    if (key < 0 || key > 127) return "?";
    return names[key % 12] + std::to_string(key / 12 - 2);
}

std::string multi_text(int multi) {
    if (multi < 0 || multi >= multi_count) return "???";
    std::string text = "IA-1";
    text[0] = multi < per_memory ? 'I' : 'E';
    // Multi 45 is place 13 of the card: 13 / 8 gives B and 45 % 8 gives 6, so "EB-6".
    text[1] = static_cast<char>('A' + (multi % per_memory) / 8);
    text[3] = static_cast<char>('1' + multi % 8);
    return text;
}

int played_slot(int multi, const Section& s) {
    constexpr int singles_per_memory = 64;
    // Without this check, a stored 70 in an internal multi would land among the card's slots.
    if (s.single < 0 || s.single >= singles_per_memory) return -1;
    // The division must truncate first: multi 40 with single 5 gives 1 * 64 + 5 = 69.
    return multi / per_memory * singles_per_memory + s.single;
}

} // namespace library::multi
