#include "platform/colours.hpp"

namespace platform {

namespace {
struct SchemeRow {
    char letter;
    Scheme scheme;
};
// Columns: normal fg/bg, highlight fg/bg, heading fg, bar fg/bg (normal_attr is derived).
constexpr SchemeRow scheme_table[] = {
    {0, {7, 1, 15, 1, 11, 0, 7, 0}},
    {'B', {7, 0, 15, 0, 15, 0, 7, 0}},
    {'W', {0, 7, 7, 0, 7, 7, 0, 0}},
    {'?', {7, 0, 15, 1, 11, 0, 7, 0}}, // any other letter: only normal_bg becomes 0
};
} // namespace

Scheme scheme_for_option(char letter) {
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    Scheme s = scheme_table[3].scheme;
    for (const auto& row : scheme_table)
        if (row.letter == letter) s = row.scheme;
    s.normal_attr = static_cast<std::uint8_t>(s.normal_bg * 16 + s.normal_fg);
    return s;
}

} // namespace platform
