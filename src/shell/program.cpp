#include "shell/program.hpp"

#include "library/library.hpp"
#include "midi/ports.hpp"
#include "platform/colours.hpp"
#include "shell/program_end.hpp"
#include "shell/resources.hpp"
#include "shell/title.hpp"
#include "shell/world.hpp"

namespace shell {

namespace {

void start_up(World& w, const CommandLine& c) {
    // A terminal cannot report the colours under its cursor: saved_fg and saved_bg keep their
    // defaults, and giving the terminal back restores its own screen and colours anyway.
    w.shell.command_tail = c.command_tail;
    w.shell.option_letter = c.option_letter;
    w.scheme = platform::scheme_for_option(c.option_letter);
    w.midi.port_spec = c.port_spec;
    w.midi.baud = c.baud;

    load_resources(w);

    w.shell.file_name = c.file_name;
    library::load_library(w.lib, w.shell.file_name);
    w.audition.scratch_slot = c.scratch_slot.value_or(browser::default_scratch_slot);
    w.audition.keep = c.keep;
    w.audition.note.key = c.note.value_or(browser::default_test_key);
    w.audition.note.with_every_send = c.note.has_value();

    // An explicit port is opened now, so that one that cannot be opened is refused on the shell's
    // screen rather than at the first send, when the browsing would be lost with it.
    if (!w.midi.port_spec.empty())
        if (auto why = midi::open_port(w.midi)) throw PortRefused{w.midi.port_spec, *why};

    // Set once here, so the order survives every return to the title screen (the marks are made
    // once too, at the first entry to the browser).
    w.lib.order_column = 1;
    w.shell.screen_state = ScreenState::title;
}

int finish(World& w, const Exit& e) {
    try {
        return end_program(w, e);
    } catch (...) {
        // Nothing more can be said; at least the terminal is given back.
        try {
            if (w.console) w.console->release_screen();
        } catch (...) {
        }
        return platform::exit_failure;
    }
}

} // namespace

int run_program(World& w, const CommandLine& c) {
    try {
        start_up(w, c);
        state_loop(w);
    } catch (const platform::ProgramExit& e) {
        return finish(w, e);
    } catch (const library::LoadFailure& e) {
        return finish(w, e);
    } catch (const midi::PortFailure& e) {
        return finish(w, e);
    } catch (const ProgramFileMissing& e) {
        return finish(w, e);
    } catch (const PortRefused& e) {
        return finish(w, e);
    } catch (...) {
        return finish(w, unexpected_failure);
    }
}

} // namespace shell
