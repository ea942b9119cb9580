// Whether the terminal database knows a terminal type. Kept apart from the console: the
// database's own header names every capability as a macro, key names among them.
#pragma once

namespace platform {

// True when the terminal database holds a description of `term` (a TERM value; null for the
// environment's). The description is looked up and let go again; nothing is written anywhere.
bool terminal_type_known(const char* term);

} // namespace platform
