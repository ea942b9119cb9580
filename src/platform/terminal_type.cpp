/*
 * Tests a terminal name by loading its terminfo entry; passing `found` makes setupterm return
 * errors instead of exiting.
 */
#include "platform/terminal_type.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace platform {

bool terminal_type_known(const char* term) {
    int found = 0;
    if (::setupterm(term, STDOUT_FILENO, &found) != OK) return false;
    ::del_curterm(cur_term);
    return true;
}

} // namespace platform
