// The program-wide state: one struct per owning subsystem, all owned by one World that the
// program entry creates and every operation takes by reference. Tests build a fresh World each.
#pragma once

#include "browser/state.hpp"
#include "library/library.hpp"
#include "midi/state.hpp"
#include "platform/colours.hpp"
#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "shell/state.hpp"

namespace shell {

struct World {
    platform::Screen screen;
    platform::Console* console = nullptr;
    platform::Scheme scheme;
    Shell shell;
    Resources res;
    library::Library lib;
    browser::Browser br;
    midi::Link midi;
};

} // namespace shell
