// The user's side of the screen and keyboard, behind one small interface: the real terminal
// (ncurses over the tty) and the scripted console of the tests both implement it.
// Owns the terminal; must not interpret keys beyond turning bytes into key texts.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen.hpp"

namespace platform {

using Clock = std::chrono::steady_clock;

class Console {
public:
    virtual ~Console() = default;
    // Shows the screen (changed rows only) and waits for one key until `deadline`, or for ever
    // when there is none. Returns the key text (platform/keys.hpp), or "" when the deadline passed.
    virtual std::string read_key(Screen& s, std::optional<Clock::time_point> deadline) = 0;
    // Shows the screen now, without waiting (a send shows "Sending...." while it runs).
    virtual void present(Screen& s) = 0;
    // The beep, queued: the program goes on while it sounds.
    virtual void beep() = 0;
    // A line on the shell's own screen, before the screen is taken over (loader messages).
    virtual void message_line(std::string_view bytes) = 0;
    // Takes the screen over (alternate screen): done when the state loop first clears it.
    virtual void take_screen() = 0;
    // Gives the shell its screen back; safe to call when it was never taken.
    virtual void release_screen() = 0;
};

} // namespace platform
