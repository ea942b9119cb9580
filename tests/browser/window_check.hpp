// Checks of the window state against the list it shows, shared by the browser tests.
#pragma once

#include <string>

#include "shell/world.hpp"

namespace browser_test {

// The invariants that hold after every key: the current patch lies in the current group and is
// highlighted on current_row, the window shows the list lines from patches_above + 1 with
// top_group named in the title bar, no shown group awaits ordering, and the group box lights
// the current group. Returns a description of the first fault, or "".
std::string window_fault(shell::World& w);

// Redrawing the window from its state must reproduce the screen and the order exactly; the
// world is left as it was. Returns a description of the first difference, or "".
std::string redraw_fault(shell::World& w);

} // namespace browser_test
