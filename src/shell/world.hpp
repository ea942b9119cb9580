// The program-wide state: one struct per owning subsystem, all owned by one World that the
// program entry creates. Only the shell takes it whole; every other subsystem is handed the
// parts it uses. Tests build a fresh World each.
#pragma once

#include "browser/audition.hpp"
#include "browser/browser.hpp"
#include "library/library.hpp"
#include "midi/link.hpp"
#include "platform/colours.hpp"
#include "platform/console.hpp"
#include "platform/screen.hpp"
#include "shell/shell_state.hpp"

namespace shell {

struct World {
    platform::Screen screen;
    platform::Console* console = nullptr;
    platform::Scheme scheme;
    Shell shell;
    Resources res;
    library::Library lib;
    browser::Browser br;
    browser::Audition audition;
    midi::Link midi;
};

// What the browser works on, taken from the world: the browser sees nothing else of it.
inline browser::Context browser_context(World& w) {
    return {{w.screen, w.scheme, w.lib, w.res.wave_names, w.br},
            w.console,
            w.midi,
            w.shell.file_name,
            w.audition};
}

} // namespace shell
