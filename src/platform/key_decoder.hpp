// Turns the bytes a terminal sends into key texts (platform/keys.hpp). A pure function of bytes
// and time: no reads, no sleeps, no clock of its own. Owns only its pending bytes; uses the
// glyph table for typed characters; must not touch the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"

namespace platform {

// A lone Esc and a sequence differ only in what follows within this time: terminals send a
// whole sequence in one write, while no one types Esc and a second key 50 ms apart.
constexpr auto esc_timeout = std::chrono::milliseconds(50);

struct KeyDecoder {
    // The Linux console sends ESC O l / ESC O S for keypad plus / minus; elsewhere ESC O S is F4.
    bool linux_console = false;
    // The escape sequence begun and not yet complete, from its ESC.
    std::string sequence;
    // The sequence grew past any real key's length; it is still swallowed up to its end.
    bool overlong = false;
    Clock::time_point last_byte{};
    // A UTF-8 character under way: the bits so far, the continuation bytes still due, its length.
    char32_t utf8_bits = 0;
    int utf8_due = 0;
    int utf8_length = 0;
    // Decoded key texts, oldest first; the reader takes them from here.
    std::vector<std::string> out;
};

// A decoder for the terminal named by TERM.
KeyDecoder make_key_decoder(std::string_view term);

// One byte read from the terminal at `now`. It never ends a pending sequence by its lateness:
// the time a byte is read says nothing of when it arrived, since a busy program reads late.
void feed(KeyDecoder& d, unsigned char byte, Clock::time_point now);
// The terminal's input was found empty at `now`: a pending Esc becomes the Esc key once its
// 50 ms are over. The reader calls this only after taking in every byte already waiting.
void tick(KeyDecoder& d, Clock::time_point now);
// When the pending Esc or sequence times out, if one is pending.
std::optional<Clock::time_point> deadline(const KeyDecoder& d);

} // namespace platform
