/*
 * Turns incoming UTF-8 into CP437 and shapes text for output: CSV fields and counts with their
 * nouns. The functions share no state, and a conversion either succeeds whole or returns no text.
 */
#include "text.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/glyphs.hpp"

namespace corvlib {

std::optional<std::string> utf8_to_cp437(std::string_view s, std::string* bad) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        std::uint32_t c;
        std::size_t len;
        if (b < 0x80)
            c = b, len = 1;
        else if ((b & 0xE0) == 0xC0)
            c = b & 0x1F, len = 2;
        else if ((b & 0xF0) == 0xE0)
            c = b & 0x0F, len = 3;
        else if ((b & 0xF8) == 0xF0)
            c = b & 0x07, len = 4;
        else
            len = 0;
        // A byte that starts no sequence has len 0; ok is then false and c, still unset, is not
        // read. For C3 A9, c starts as 3 and becomes 3 << 6 | 0x29 = U+00E9.
        bool ok = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            ok = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            if (bad) *bad = "a byte sequence that is not UTF-8";
            return std::nullopt;
        }
        const std::optional<std::uint8_t> found = platform::cp437_from_unicode(c);
        if (!found) {
            if (bad) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
                *bad = std::string("the character ") + buf + ", which code page 437 lacks";
            }
            return std::nullopt;
        }
        out += static_cast<char>(*found);
        i += len;
    }
    return out;
}

// A blank at either end also calls for quotes, and a quote inside is doubled: 5" wide becomes "5""
// wide".
std::string csv_field(std::string_view s) {
    if (s.find_first_of(",\"") == std::string_view::npos &&
        (s.empty() || (s.front() != ' ' && s.back() != ' ')))
        return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The noun must not be empty unless n is 1, as its last letter picks the ending. Zero takes the
// plural: "0 patches".
std::string count_of(long long n, std::string_view noun) {
    return std::to_string(n) + " " + std::string(noun) +
           (n == 1 ? "" : (noun.back() == 'h' ? "es" : "s"));
}

} // namespace corvlib
