// The real console: the controlling terminal on stdin/stdout, drawn through ncursesw, its keys
// read straight from the tty and decoded by the key decoder. Owns the terminal's modes, the
// signal handlers while the screen is taken, and the optional test sync descriptor. Uses the
// screen grid, glyphs and key decoder of this layer only.
#pragma once

#include <memory>

#include "platform/console.hpp"

namespace platform {

class TerminalConsole : public Console {
  public:
    // sync_fd: where "W\n" goes before each key wait (and what sync_marker writes); -1 for none.
    explicit TerminalConsole(int sync_fd = -1);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    // Throws ProgramExit{Kind::signal, "<number>"} on SIGTERM, SIGHUP, SIGINT, SIGQUIT or a
    // closed terminal (detail "1", as for a hang-up).
    std::string read_key(Screen& s, std::optional<Clock::time_point> deadline) override;
    void present(Screen& s) override;
    void beep() override;
    // Meant for the normal screen: before take_screen or after release_screen.
    void message_line(std::string_view bytes) override;
    void take_screen() override;
    void release_screen() override;

    // Writes one marker line ("E\n" at exit) to the sync descriptor, when there is one.
    void sync_marker(char marker);

    struct State;

  private:
    std::unique_ptr<State> st_;
};

} // namespace platform
