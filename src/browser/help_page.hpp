// The F1 page: the browser's keys and the options in force, drawn over the browser until any key,
// which is not acted on. The keys it lists are the ones the README and the manual page list.
#pragma once

#include <string>
#include <vector>

#include "browser/browser.hpp"

namespace browser {

// One line of the page: the keys, as the README and the manual page name them, and what they do.
struct HelpLine {
    const char* keys;
    const char* does;
};
const std::vector<HelpLine>& help_lines();

// Draws the page over the whole screen, the options in force as `audition` holds them.
void draw_help_page(const View& c, const Audition& audition);

// F1: the page until a key is read from `console`, then the browser as it was. Ctrl+C still ends
// the program.
void show_help(const View& c, platform::Console& console, const Audition& audition);

} // namespace browser
