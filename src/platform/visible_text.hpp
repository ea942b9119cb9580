// Messages that name what the user typed (a file name, an option, a word from a manifest) are
// printed on a terminal. Such text may hold control bytes, and an escape sequence in it would be
// obeyed by the terminal (a title set, the screen cleared), so every control byte is spelled out
// instead: C0 controls and DEL in caret notation (ESC is "^["), UTF-8 forms of the 8-bit controls
// as "\u009B", and bytes that are not UTF-8 as "\xFF". Other text passes unchanged. Header-only,
// so that the tools outside the program can use it too; owns no state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

inline std::string visible_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](const char* form, unsigned v) {
        char buf[8];
        std::snprintf(buf, sizeof buf, form, v);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            out += '^';
            out += static_cast<char>(b ^ 0x40);
            ++i;
            continue;
        }
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence: shortest form, no surrogates, at most U+10FFFF.
        std::size_t len = b >= 0xC2 && b <= 0xDF   ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
        char32_t cp = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        bool ok = len > 0 && i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto t = static_cast<std::uint8_t>(text[i + k]);
            ok = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        ok = ok && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
             !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!ok) {
            hex("\\x%02X", b);
            ++i;
        } else if (cp < 0xA0) {
            hex("\\u%04X", static_cast<unsigned>(cp));
            i += len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

} // namespace platform
