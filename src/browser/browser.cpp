#include "browser/browser.hpp"

#include "shell/world.hpp"

namespace browser {

// Stand-ins until the browser lands.
void edit_line(shell::World&, std::string& last_key, std::string&, int&, int&, int, int, int, int&) {
    last_key = "\x1b";
}
void build_browser_screen(shell::World& w) { w.shell.screen_state = 1; }

} // namespace browser
