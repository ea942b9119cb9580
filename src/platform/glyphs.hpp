// Code page 437 as the terminal shows it: one fixed glyph for every byte 0-255, its UTF-8 form,
// and the way back from a typed character. Owns no state; uses nothing else in the program.
// Every byte bound for the terminal goes through here, never raw, so text from a file cannot
// carry control or escape sequences onto the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point drawn for a CP437 byte. The control range shows its PC glyphs
// (0x1A as an arrow, 0x12 as an up-down arrow); 0x00 is drawn as a blank.
char32_t cp437_glyph(std::uint8_t byte);

// Appends the UTF-8 form of a code point (at most 4 bytes).
void append_utf8(std::string& out, char32_t cp);

// The UTF-8 text of CP437 bytes, every byte through the glyph table.
std::string cp437_to_utf8(std::string_view bytes);

// The CP437 byte whose glyph is `cp`, when code page 437 has one. Plain ASCII maps to itself.
std::optional<std::uint8_t> cp437_from_unicode(char32_t cp);

} // namespace platform
