#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include "platform/terminal_console.hpp"
#include "platform/terminal_type.hpp"

#include <curses.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <langinfo.h>
#include <linux/kd.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/exit_signal.hpp"
#include "platform/exits.hpp"
#include "platform/glyphs.hpp"
#include "platform/key_decoder.hpp"
#include "platform/keys.hpp"

// Under the leak checker a terminal type is looked up before newterm: newterm refuses an unknown
// one too, but keeps the screen it began to make for it, where nothing can free it. Elsewhere
// the program ends at once then, and looking it up first would read and parse the description
// twice on every start.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_LEAK_CHECKED 1
#endif
#endif

namespace platform {

namespace {

// Signal handlers can reach nothing but globals. There is one controlling terminal, so there
// is one set of these; everything else lives in the console's State. A signal that ends the
// program is only recorded here (the first one wins) and the key wait woken through the pipe;
// the exit itself is thrown from the wait, so it takes the normal exit path.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t stop_requested = 0; // SIGTSTP: leave the screen, then stop
volatile std::sig_atomic_t continued = 0;      // SIGCONT: the terminal may be anyhow now
// What a crash writes to put the terminal right: prepared while it is safe to call ncurses.
char crash_bytes[512];
std::size_t crash_length = 0;
termios shell_modes{};
bool have_shell_modes = false;

// Every signal whose default action ends the program, but for the faults below (and SIGPIPE,
// which is ignored so that a closed descriptor is an error to handle). The real-time signals
// join them at run time: SIGRTMIN is not a constant.
constexpr int exit_signals[] = {
    SIGTERM,   SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults: the program cannot go on, so the terminal is put right at once and the default
// action (a core dump) follows.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

// The key wait polls the wake-up pipe's read end (platform/exit_signal.hpp), so a signal ends
// the wait at once.
void wake() {
    wake_waits();
}

extern "C" void on_exit_signal(int sig) {
    note_exit_signal(sig);
}

extern "C" void on_resize(int) {
    resized = 1;
    wake();
}

extern "C" void on_stop(int) {
    stop_requested = 1;
    wake();
}

extern "C" void on_continue(int) {
    continued = 1;
    note_continue();
}

extern "C" void on_crash(int sig) {
    // Only write(2) and tcsetattr(3) here: both are async-signal-safe.
    std::size_t done = 0;
    while (done < crash_length) {
        ssize_t n = ::write(STDOUT_FILENO, crash_bytes + done, crash_length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (have_shell_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    // The handler was installed with SA_RESETHAND | SA_NODEFER: this raise takes the default
    // action (core dump) at once.
    ::raise(sig);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// A capability as bytes to write straight to the terminal. Its delays ("$<50>", "$<2*/>") are
// for tputs, which a crash handler cannot call; a terminal would show them as text.
std::string capability(const char* name) {
    char* s = ::tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    std::string out;
    for (std::string_view rest = s; !rest.empty();) {
        if (rest.starts_with("$<")) {
            std::size_t end = rest.find('>');
            std::string_view inside = rest.substr(2, end == std::string_view::npos ? 0 : end - 2);
            if (end != std::string_view::npos && !inside.empty() &&
                inside.find_first_not_of("0123456789.*/") == std::string_view::npos) {
                rest.remove_prefix(end + 1);
                continue;
            }
        }
        out += rest.front();
        rest.remove_prefix(1);
    }
    return out;
}

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to curses order.
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The PC speaker's beep lasts a quarter of a second; the Linux console can be told to match.
constexpr auto beep_length = std::chrono::milliseconds(250);
constexpr const char* linux_beep = "\x1b[10;800]\x1b[11;250]\a";
constexpr const char* linux_bell_defaults = "\x1b[10]\x1b[11]";

} // namespace

struct TerminalConsole::State {
    int sync_fd = -1;
    bool linux_console = false;
    KeyDecoder decoder;
    std::deque<std::string> queued;

    SCREEN* screen = nullptr;
    bool taken = false;
    bool has_alt_screen = false;
    std::string sgr0, clear_screen;
    // The keypad's application mode, set by the program itself: curses' keypad() would build a
    // table of every key the terminal has, and keys are never read through curses.
    std::string keypad_xmit, keypad_local;
    bool full_repaint = true;
    bool too_small = false;
    int cursor_shown = -1; // what curs_set was last told; -1 not yet
    bool bright_colours = false;
    bool colours = false;
    // Colour pairs are made as the screen first needs them: 8-colour terminals offer only 64.
    std::array<short, 16 * 8> pair_of{};
    short next_pair = 1;
    // A blank cell of each attribute byte, made once: a cell is its blank with the glyph put in.
    // One not made yet holds no character.
    std::array<cchar_t, 256> blank_of{};

    bool beeped = false;
    bool bell_changed = false; // the Linux console's bell was set to 800 Hz, 250 ms
    Clock::time_point last_beep{};

    // The actions our handlers replaced, restored in reverse order when the screen is given back.
    struct Saved {
        int sig;
        struct sigaction action;
    };
    std::vector<Saved> saved_actions;
    struct sigaction our_stop {};

    short pair_for(short fg, short bg);
    const cchar_t& blank_for(std::uint8_t attr);
    void draw_row(const Screen& s, int row);
    void draw_too_small();
    void render(Screen& s);
    void check_size();
    void catch_signal(int sig, void (*handler)(int), int flags, bool unless_ignored);
    void install_handlers();
    void install_crash_handlers();
    void restore_handlers();
    void leave_terminal();
    void come_back();
    void job_control();
};

short TerminalConsole::State::pair_for(short fg, short bg) {
    short& p = pair_of[fg * 8 + bg];
    if (p == 0) {
        if (next_pair >= COLOR_PAIRS) return 0;
        ::init_pair(next_pair, fg, bg);
        p = next_pair++;
    }
    return p;
}

const cchar_t& TerminalConsole::State::blank_for(std::uint8_t attr) {
    cchar_t& blank = blank_of[attr];
    if (blank.chars[0] != L'\0') return blank;
    int fg = attr & 15;
    int bg = (attr >> 4) & 7;
    attr_t attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (colours) {
        short cfg = curses_colour[fg & 7];
        if (fg >= 8) {
            if (bright_colours)
                cfg = static_cast<short>(cfg + 8);
            else
                attrs |= A_BOLD;
        }
        pair = pair_for(cfg, curses_colour[bg]);
    } else {
        if (fg >= 8) attrs |= A_BOLD;
        if (bg == 7) attrs |= A_REVERSE;
    }
    const wchar_t text[2] = {L' ', 0};
    ::setcchar(&blank, text, attrs, pair, nullptr);
    return blank;
}

void TerminalConsole::State::draw_row(const Screen& s, int row) {
    cchar_t line[screen_cols];
    for (int c = 0; c < screen_cols; ++c) {
        const Cell& cell = s.cells[row][c];
        line[c] = blank_for(cell.attr);
        // Every glyph of the table is one spacing character, as setcchar would take it.
        line[c].chars[0] = static_cast<wchar_t>(cp437_glyph(cell.ch));
    }
    ::mvwadd_wchnstr(stdscr, row, 0, line, screen_cols);
}

void TerminalConsole::State::check_size() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        ::resizeterm(ws.ws_row, ws.ws_col);
    too_small = LINES < screen_rows || COLS < screen_cols;
    full_repaint = true;
}

// The message is wrapped to the terminal's width; the sizes stay whole on their line. Only a
// word wider than the terminal itself is broken.
void TerminalConsole::State::draw_too_small() {
    const std::string words[] = {
        "Corvane", "needs", "a",     "terminal",
        "of",      "at",    "least", "80 x 25",
        "(this",   "one",   "is",    std::to_string(COLS) + " x " + std::to_string(LINES) + ")"};
    const std::size_t width = static_cast<std::size_t>(std::max(COLS, 1));
    std::vector<std::string> lines(1);
    for (const std::string& w : words) {
        std::string& line = lines.back();
        if (!line.empty() && line.size() + 1 + w.size() <= width)
            line += " " + w;
        else if (line.empty() && w.size() <= width)
            line = w;
        else {
            lines.push_back({});
            for (std::string_view rest = w; !rest.empty();
                 rest.remove_prefix(std::min(rest.size(), width))) {
                if (!lines.back().empty()) lines.push_back({});
                lines.back() = std::string(rest.substr(0, width));
            }
        }
    }
    if (lines.front().empty()) lines.erase(lines.begin());
    for (int r = 0; r < LINES && r < static_cast<int>(lines.size()); ++r)
        ::mvwaddnstr(stdscr, r, 0, lines[static_cast<std::size_t>(r)].c_str(), COLS);
}

void TerminalConsole::State::render(Screen& s) {
    if (!taken) return;
    job_control();
    if (resized) {
        resized = 0;
        check_size();
    }
    if (full_repaint) {
        ::wattrset(stdscr, A_NORMAL);
        ::werase(stdscr);
        ::clearok(curscr, TRUE);
    }
    if (too_small) {
        if (full_repaint) {
            draw_too_small();
            ::curs_set(0);
            cursor_shown = 0;
            full_repaint = false;
        }
        ::wnoutrefresh(stdscr);
        ::doupdate();
        return;
    }
    for (int r = 0; r < screen_rows; ++r) {
        if (full_repaint || s.dirty[r]) draw_row(s, r);
        s.dirty[r] = false;
    }
    full_repaint = false;
    ::wmove(stdscr, s.row - 1, s.col - 1);
    ::wnoutrefresh(stdscr);
    ::doupdate();
    int want = s.cursor_visible ? 1 : 0;
    if (want != cursor_shown) {
        ::curs_set(want);
        cursor_shown = want;
    }
}

// A signal the program was started with ignored stays ignored (nohup, a background job of a
// shell without job control): whoever started it wanted that.
void TerminalConsole::State::catch_signal(int sig, void (*handler)(int), int flags,
                                          bool unless_ignored) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    struct sigaction old {};
    if (::sigaction(sig, &sa, &old) != 0) return;
    if (unless_ignored && old.sa_handler == SIG_IGN) {
        ::sigaction(sig, &old, nullptr);
        return;
    }
    saved_actions.push_back({sig, old});
    if (sig == SIGTSTP) our_stop = sa;
}

void TerminalConsole::State::install_handlers() {
    // Without the pipe (out of descriptors) the wait still ends on a signal, through EINTR,
    // unless the signal lands just before the poll.
    prepare_exit_signals();
    resized = 0;
    stop_requested = 0;
    continued = 0;
    // No SA_RESTART: a blocking call under way (a MIDI write) returns, and the program comes to
    // its next wait, where the exit is taken.
    // The exit signals, the real-time ones, the four below, the faults.
    saved_actions.reserve(std::size(exit_signals) + static_cast<std::size_t>(SIGRTMAX - SIGRTMIN) +
                          1 + 4 + std::size(crash_signals));
    for (int sig : exit_signals) catch_signal(sig, on_exit_signal, 0, true);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_signal(sig, on_exit_signal, 0, true);
    catch_signal(SIGWINCH, on_resize, SA_RESTART, false);
    // Job control is ours, not ncurses': its own handler does not bring back the keypad mode
    // when the keys are not read through it, and nothing at all happens after a SIGSTOP.
    catch_signal(SIGTSTP, on_stop, SA_RESTART, true);
    catch_signal(SIGCONT, on_continue, SA_RESTART, false);
    // A closed sync pipe or MIDI port must be an error to handle, not a silent death that
    // leaves the terminal in raw mode.
    catch_signal(SIGPIPE, SIG_IGN, 0, false);
}

void TerminalConsole::State::install_crash_handlers() {
    for (int sig : crash_signals) catch_signal(sig, on_crash, SA_RESETHAND | SA_NODEFER, false);
}

void TerminalConsole::State::restore_handlers() {
    for (auto it = saved_actions.rbegin(); it != saved_actions.rend(); ++it)
        ::sigaction(it->sig, &it->action, nullptr);
    saved_actions.clear();
}

// The terminal as the shell had it, the program's screen blanked first: a terminal resized
// meanwhile (tmux) brings some rows of its alternate screen along onto the shell's.
void TerminalConsole::State::leave_terminal() {
    ::wattrset(stdscr, A_NORMAL);
    ::werase(stdscr);
    ::wnoutrefresh(stdscr);
    ::doupdate();
    ::endwin();
    // The keypad's mode is the program's to undo, whether or not curses undid it as well.
    write_all(STDOUT_FILENO, keypad_local);
    if (!has_alt_screen) write_all(STDOUT_FILENO, sgr0 + clear_screen);
    if (have_shell_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    // The console keeps a bell's pitch and length: the shell gets its own back.
    if (bell_changed) {
        write_all(STDOUT_FILENO, linux_bell_defaults);
        bell_changed = false;
    }
}

// The next update after endwin() brings back the program's line modes, the alternate screen
// and the cursor; the keypad's application mode is sent here, as nothing else would.
void TerminalConsole::State::come_back() {
    write_all(STDOUT_FILENO, keypad_xmit);
    resized = 1; // the size may have changed meanwhile
    full_repaint = true;
    cursor_shown = -1;
}

// Run where the program may draw, never in a handler: a stop leaves the screen and stops for
// real (once the default action is back); a continue after any stop, ours or a SIGSTOP, sets
// every mode again, whatever the shell did to the terminal meanwhile.
void TerminalConsole::State::job_control() {
    if (stop_requested) {
        stop_requested = 0;
        leave_terminal();
        struct sigaction dfl {};
        sigemptyset(&dfl.sa_mask);
        dfl.sa_handler = SIG_DFL;
        ::sigaction(SIGTSTP, &dfl, nullptr);
        // In an orphaned process group the kernel drops it (no shell could continue us), and
        // the program simply goes on.
        ::raise(SIGTSTP);
        ::sigaction(SIGTSTP, &our_stop, nullptr);
        continued = 0;
        come_back();
    } else if (continued) {
        continued = 0;
        leave_terminal();
        come_back();
    }
}

TerminalConsole::TerminalConsole(int sync_fd) : st_(std::make_unique<State>()) {
    const char* term = std::getenv("TERM");
    std::string_view t = term ? term : "";
    st_->sync_fd = sync_fd;
    st_->linux_console = t.starts_with("linux");
    st_->decoder = make_key_decoder(t);
}

TerminalConsole::~TerminalConsole() {
    release_screen();
}

void TerminalConsole::take_screen() {
    State& st = *st_;
    if (st.taken) return;
    // The screen and the keys are the terminal's: without one there is nothing to draw on, and
    // a redirected input would read as a hang-up at the first key.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        throw ProgramExit{ProgramExit::Kind::refused,
                          "standard input and output must be a terminal"};
    // Only the character type: the rest of the program reads numbers the C way.
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    have_shell_modes = ::tcgetattr(STDIN_FILENO, &shell_modes) == 0;

    const char* term = std::getenv("TERM");
#ifdef CORVANE_LEAK_CHECKED
    if (!terminal_type_known(term))
        throw ProgramExit{ProgramExit::Kind::refused,
                          std::string("unknown terminal type ") + (term ? term : "(none)")};
#endif

    // Ours before ncurses starts, so that it installs none of its own.
    st.install_handlers();
    std::fflush(stdout);
    st.screen = ::newterm(term, stdout, stdin);
    if (st.screen == nullptr) {
        st.restore_handlers();
        throw ProgramExit{ProgramExit::Kind::refused,
                          std::string("unknown terminal type ") + (term ? term : "(none)")};
    }
    ::set_term(st.screen);
    // A terminal that cannot place the cursor (TERM=dumb) would show the grid as a stream of
    // scrolling blanks; it is refused before any mode is changed.
    if (capability("cup").empty()) {
        ::endwin();
        ::delscreen(st.screen);
        st.screen = nullptr;
        st.restore_handlers();
        throw ProgramExit{ProgramExit::Kind::refused, std::string("terminal type ") +
                                                          (term ? term : "(none)") +
                                                          " cannot place the cursor"};
    }
    ::raw();
    ::noecho();
    ::nonl();
    ::intrflush(stdscr, FALSE);
    // Keys are read from the descriptor, never by curses: typeahead checks would only delay
    // the output.
    ::typeahead(-1);
    // The keypad goes into application mode (smkx) with the first frame, so its plus and minus
    // can be told apart.
    st.keypad_xmit = capability("smkx");
    st.keypad_local = capability("rmkx");
    st.colours = ::has_colors();
    if (st.colours) {
        ::start_color();
        // Pair 0 stays the terminal's own colours: every cell of the grid has an explicit
        // pair, and ncurses' reset after each update then costs a plain sgr0.
        ::use_default_colors();
        st.bright_colours = COLORS >= 16;
    }
    st.has_alt_screen = !capability("smcup").empty();
    st.sgr0 = capability("sgr0");
    st.clear_screen = capability("clear");

    std::string restore = st.sgr0 + capability("cnorm") + capability("rmkx") + capability("rmcup");
    crash_length = std::min(restore.size(), sizeof crash_bytes);
    std::memcpy(crash_bytes, restore.data(), crash_length);
    st.install_crash_handlers();

    // Until a screen has once been left with endwin() and come back, ncurses sends out what it
    // has buffered at every cursor move: a frame would reach the terminal as a write a row, each
    // one a round through the terminal's driver. Left here, before anything is drawn, the screen
    // comes back with the first frame (as after a stop, come_back), and every frame is one write.
    ::endwin();
    st.come_back();

    st.pair_of.fill(0);
    st.next_pair = 1;
    st.blank_of.fill(cchar_t{});
    st.cursor_shown = -1;
    st.taken = true;
    // The size is read here; the first frame need not read it again for come_back's sake.
    resized = 0;
    st.check_size();
}

void TerminalConsole::release_screen() {
    State& st = *st_;
    // Ending the program waits for the beep to finish sounding.
    if (st.beeped) {
        auto left = st.last_beep + beep_length - Clock::now();
        if (left > Clock::duration::zero()) std::this_thread::sleep_for(left);
    }
    if (st.taken) {
        st.taken = false;
        st.leave_terminal();
        ::delscreen(st.screen);
        st.screen = nullptr;
        crash_length = 0;
        st.restore_handlers();
    }
    if (st.bell_changed) {
        write_all(STDOUT_FILENO, linux_bell_defaults);
        st.bell_changed = false;
    }
}

void TerminalConsole::present(Screen& s) {
    st_->render(s);
}

void TerminalConsole::beep() {
    State& st = *st_;
    // On the console itself the kernel plays the PC's tone directly (timer divisor 1,492 for
    // 800 Hz); the ioctl is refused on a pty or without the right to the console.
    constexpr unsigned long tone = (250ul << 16) | 1492ul;
    if (st.linux_console && ::ioctl(STDOUT_FILENO, KDMKTONE, tone) == 0) {
        // queued by the kernel
    } else if (st.linux_console) {
        write_all(STDOUT_FILENO, linux_beep);
        st.bell_changed = true;
    } else {
        write_all(STDOUT_FILENO, "\a");
    }
    st.beeped = true;
    st.last_beep = Clock::now();
}

void TerminalConsole::message_line(std::string_view bytes) {
    // Reports, not output: they go to standard error, after whatever the screen still had queued.
    std::fflush(stdout);
    write_all(STDERR_FILENO, cp437_to_utf8(bytes) + "\n");
}

void TerminalConsole::sync_marker(char marker) {
    if (st_->sync_fd < 0) return;
    char line[2] = {marker, '\n'};
    write_all(st_->sync_fd, {line, 2});
}

std::string TerminalConsole::read_key(Screen& s, std::optional<Clock::time_point> deadline) {
    State& st = *st_;
    auto take = [&] {
        std::string k = std::move(st.queued.front());
        st.queued.pop_front();
        return k;
    };
    // Keys already read are served before anything is drawn: the screen catches up at the
    // first real wait, as with a typed-ahead burst on the PC. A stop or continue is not kept
    // waiting for the burst to end.
    if (pending_exit_signal() == 0) {
        if (stop_requested || continued) st.render(s);
        if (!st.queued.empty()) return take();
    }
    st.render(s);
    sync_marker('W');
    for (;;) {
        end_on_exit_signal();
        if (resized || stop_requested || continued) {
            st.render(s);
            sync_marker('W');
        }
        auto wake_at = deadline;
        if (auto esc = platform::deadline(st.decoder); esc && (!wake_at || *esc < *wake_at))
            wake_at = esc;
        int timeout = -1;
        if (wake_at) {
            auto left = *wake_at - Clock::now();
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            timeout = static_cast<int>(std::clamp<long long>(ms, 0, 24 * 3600 * 1000));
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {exit_signal_fd(), POLLIN, 0}};
        int r = ::poll(fds, 2, timeout);
        if (r < 0 && errno != EINTR)
            throw ProgramExit{ProgramExit::Kind::signal, std::to_string(SIGHUP)};
        if (r > 0 && fds[1].revents) {
            char drain[64];
            while (::read(exit_signal_fd(), drain, sizeof drain) > 0) {
            }
        }
        if (pending_exit_signal() != 0) continue;
        if (r > 0 && fds[0].revents) {
            unsigned char buf[256];
            ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // The terminal is gone (the window closed, the line hung up): end as a hang-up.
            if (n <= 0) throw ProgramExit{ProgramExit::Kind::signal, std::to_string(SIGHUP)};
            auto now = Clock::now();
            for (ssize_t i = 0; i < n; ++i) feed(st.decoder, buf[i], now);
        } else if (r >= 0) {
            // Nothing waits in the input: only now may a pending Esc time out. Bytes a busy
            // program finds waiting behind an ESC were sent with it.
            tick(st.decoder, Clock::now());
        }
        for (auto& k : st.decoder.out) {
            // While the terminal is too small only Ctrl+C gets through.
            if (!st.too_small || k == key_ctrl_c) st.queued.push_back(std::move(k));
        }
        st.decoder.out.clear();
        if (!st.queued.empty()) return take();
        if (deadline && Clock::now() >= *deadline) return "";
    }
}

} // namespace platform
