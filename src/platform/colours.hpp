// The colour scheme: PC text-palette colour numbers chosen once at start-up from the command line.
// The shell sets it; every screen reads it. Owns no other state.
#pragma once

#include <cstdint>

namespace platform {

struct Scheme {
    int normal_fg = 7;
    int normal_bg = 1;
    int highlight_fg = 15;
    int highlight_bg = 1;
    int heading_fg = 11;
    int bar_fg = 0;
    int bar_bg = 7;
    std::uint8_t normal_attr = 0x17;
};

// The scheme for an option letter: 0 for none, else the letter as typed (any case).
Scheme scheme_for_option(char letter);

} // namespace platform
