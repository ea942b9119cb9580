// The state loop and its first stage: the title screen with the MIDI channel prompt.
// Draws into w.screen, reads keys only through browser::edit_line, and sets screen_state and the
// MIDI link's channel.
#pragma once

#include <string_view>

namespace shell {

struct World;

// The value of a channel answer: a leading sign, digits and one point are read, anything from
// the first other character on is ignored, no digits gives 0; rounded to the nearest whole
// number, a tie to the even one.
double answer_value(std::string_view answer);

// Draws the title screen on the cleared screen, leaving the cursor where the answer field starts.
void draw_title_screen(World& w);

// Asks for the channel until Enter with 1..16 (browser) or Esc (quit).
void ask_channel(World& w);

// The browser stage: the browser screen until Esc, which goes back to the title screen
// (screen_state title).
void visit_browser(World& w);

// Runs the screens until screen_state is quit, then takes the normal exit.
[[noreturn]] void state_loop(World& w);

} // namespace shell
