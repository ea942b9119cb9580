// Names, comments and titles are CP437 bytes. Text going out (list, reports) is UTF-8 with every
// byte turned into its CP437 glyph, so no byte of a library can reach a terminal as a control
// code; text coming in (a manifest, --title) is UTF-8 turned back into CP437.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "library/library_format.hpp"
#include "platform/glyphs.hpp"

namespace corvlib {

using platform::cp437_to_utf8;
// nullopt when the text is not UTF-8 or holds a character CP437 lacks; `bad` then tells which.
std::optional<std::string> utf8_to_cp437(std::string_view utf8, std::string* bad = nullptr);

using library::right_trim; // trailing blanks (32) only

// One field of a CSV line, quoted when it needs to be.
std::string csv_field(std::string_view utf8);
// "1 patch", "40 patches": a count with its noun, for the tool's messages.
std::string count_of(long long n, std::string_view noun);

} // namespace corvlib
