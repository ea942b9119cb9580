#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>

#include "platform/glyphs.hpp"

namespace platform {
namespace {

TEST(Glyphs, KnownGlyphs) {
    struct {
        std::uint8_t byte;
        char32_t glyph;
    } const known[] = {
        {0x00, U' '}, {0x12, U'↕'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x41, U'A'},
        {0x7F, U'⌂'}, {0x82, U'é'}, {0x84, U'ä'}, {0xB3, U'│'}, {0xBA, U'║'},
        {0xC9, U'╔'}, {0xE1, U'ß'}, {0xFE, U'■'},
    };
    for (auto k : known) EXPECT_EQ(cp437_glyph(k.byte), k.glyph) << "byte " << int(k.byte);
}

// What reaches the terminal must never be a control character, whatever the byte, and must take
// exactly one column, or every row after it would be shifted.
TEST(Glyphs, EveryByteIsOnePrintableCodePointAndComesBack) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        char32_t cp = cp437_glyph(static_cast<std::uint8_t>(b));
        EXPECT_GE(cp, U' ') << "byte " << b;
        EXPECT_FALSE(cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) << "byte " << b;
        EXPECT_FALSE(cp >= 0xD800 && cp < 0xE000) << "byte " << b;
        EXPECT_EQ(::wcwidth(static_cast<wchar_t>(cp)), 1) << "byte " << b;
        if (b == 0) continue; // drawn as a blank, like 0x20
        EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " shares its glyph";
        EXPECT_EQ(cp437_from_unicode(cp), b) << "byte " << b;
    }
    EXPECT_EQ(cp437_from_unicode(U'€'), std::nullopt);
}

TEST(Glyphs, Utf8Text) {
    EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB A\x1b\x07"), "╔═╗ A←•");
    std::string four;
    append_utf8(four, U'\U0001F600');
    EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

} // namespace
} // namespace platform
