// A terminal for end-to-end tests: runs a program under a pseudo-terminal and feeds everything it
// writes into a libvterm screen, which the test then reads cell by cell. Owns the child process,
// the pty master, the sync pipe and the emulator; touches nothing of the program under test.
//
// Synchronisation never sleeps: the program writes "W\n" to its --sync-fd just before each key
// wait (after its screen update) and "E\n" at exit; wait_ready() waits for the W and drains the
// pty. Every wait has an overall timeout, after which a HarnessError (with a screen dump) is
// thrown, so a hung program fails its test instead of hanging the suite.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testing_support {

struct HarnessError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One cell as a PC text screen would hold it: a Unicode code point and PC colour numbers
// (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright).
// Terminal default colours read as 7 on 0. A bold cell in one of the 8 basic colours reads as the
// bright colour, the way an 8-colour terminal shows it.
struct TermCell {
    char32_t ch = U' ';
    int fg = 7;
    int bg = 0;
    bool blink = false;
    bool bold = false;
    bool operator==(const TermCell&) const = default;
};

struct PtyOptions {
    // argv[0] is the program's path; it is run as given (no PATH search).
    std::vector<std::string> argv;
    std::string cwd;                                      // empty: the test's own
    std::vector<std::pair<std::string, std::string>> env; // added or replacing
    std::vector<std::string> unset_env;                   // removed from the environment
    int rows = 25;
    int cols = 80;
    // Insert "--sync-fd N" right after argv[0]. The pipe is open on fd N in the child either way.
    bool sync_flag = true;
    std::chrono::milliseconds timeout{10000};
    // How long the pty must stay silent after a W before the screen counts as settled. A lone
    // Esc is only known to be a key after the program's own short wait, so it gets longer.
    std::chrono::milliseconds settle{30};
    std::chrono::milliseconds settle_after_esc{150};
};

class PtyHarness {
  public:
    explicit PtyHarness(PtyOptions options);
    ~PtyHarness(); // a child still running is killed with SIGKILL and reaped
    PtyHarness(const PtyHarness&) = delete;
    PtyHarness& operator=(const PtyHarness&) = delete;

    // The sync fd number the child sees.
    static constexpr int sync_fd = 3;

    // Waits for the next W written after the last input, then until the pty is quiet. Throws
    // HarnessError on timeout or when the program exits first.
    void wait_ready();
    // As wait_ready, but reports a timeout or an exit as false instead of throwing.
    bool try_wait_ready(std::chrono::milliseconds timeout);

    // Raw bytes to the program, as typed.
    void type(std::string_view bytes);
    // A named key, encoded by the emulator as the terminal would send it in the program's current
    // modes (application cursor and keypad modes honoured): Esc, Enter, Tab, Backspace, Up, Down,
    // Left, Right, Home, End, PgUp, PgDn, Ins, Del, Ctrl+Left, Ctrl+Right, Ctrl+Up, Ctrl+Down,
    // KP+, KP-, KPEnter, Ctrl+C, F1..F12. An unknown name throws HarnessError.
    void key(std::string_view name);

    // Rows and columns count from 1.
    TermCell cell(int row, int col) const;
    std::string row_text(int row) const; // UTF-8, every column of the row
    std::string screen_text() const;     // all rows, each ended by '\n'
    std::pair<int, int> cursor() const;  // {row, col}
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int bells() const { return bells_; }                  // BEL characters seen so far
    const std::string& output() const { return output_; } // every byte the program wrote

    // Bytes written to the terminal since the last mark().
    void mark() { mark_ = output_.size(); }
    std::size_t bytes_written() const { return output_.size() - mark_; }

    // Changes the window size; the kernel sends SIGWINCH to the program.
    void resize(int rows, int cols);
    void kill(int sig);
    pid_t pid() const { return pid_; }

    // Waits for the program to end and for its last output. Returns the exit status, or 128 plus
    // the signal number when a signal ended it. Throws HarnessError on timeout.
    int wait_exit();
    bool exited() const { return reaped_; }
    bool saw_exit_marker() const { return saw_e_; }
    // From the moment the child called exec to the moment the program's first W was read: its
    // start-up to the first key wait. Empty until that W has been read.
    std::optional<std::chrono::nanoseconds> time_to_first_wait() const;

    // The alternate screen's text (rows ended by '\n') at the moment it was last left; empty
    // while it never was.
    const std::string& alt_screen_when_left() const { return alt_screen_when_left_; }

    // What a shell does while the program is stopped: prints `output` on the terminal and puts
    // the line back in cooked mode (canonical input, echo, signals, output processing).
    void shell_interlude(std::string_view output);

    // After exit: the lines left on the normal screen (alternate screen left), right-trimmed,
    // trailing empty lines dropped. Throws HarnessError while the alternate screen is still shown.
    std::vector<std::string> normal_screen_lines() const;

    // The screen with row numbers, the cursor and the screen mode, for failure messages.
    std::string dump() const;

    // Emulator callbacks; not for tests.
    struct Callbacks;

  private:
    using Clock = std::chrono::steady_clock;
    // One poll round over the pty, the sync pipe and the child; waits at most `wait`.
    // Returns true if anything happened.
    bool pump(std::chrono::milliseconds wait);
    void read_pty();
    void read_sync();
    void check_child();
    void write_pty(std::string_view bytes);
    void before_input();
    // Typed bytes the program has not read yet.
    std::size_t input_pending() const;
    [[noreturn]] void fail(const std::string& what) const;

    PtyOptions options_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::string slave_name_;
    int sync_read_ = -1;
    int pidfd_ = -1;
    bool pty_eof_ = false;
    bool reaped_ = false;
    int status_ = 0;
    bool saw_e_ = false;
    void* exec_stamp_ = nullptr; // a page shared with the child: the time it called exec
    std::optional<Clock::time_point> first_w_at_;
    std::string sync_buf_;
    int w_count_ = 0; // W markers since the last input
    bool lone_esc_ = false;

    void* vt_ = nullptr; // VTerm*, kept opaque so tests need not include vterm.h
    int rows_ = 25;
    int cols_ = 80;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    bool cursor_visible_ = true;
    bool alt_screen_ = false;
    int bells_ = 0;
    std::string output_;
    std::size_t mark_ = 0;
    std::string alt_screen_when_left_;
    std::string held_; // the start of an alternate-screen exit, cut off at the end of a read
    void to_emulator(std::string_view bytes);
};

// Code page 437 glyphs as Unicode, one fixed table (0x00 shows as a blank).
char32_t cp437_to_unicode(unsigned char byte);
std::string cp437_to_utf8(std::string_view bytes);
std::string utf8_of(char32_t cp);

} // namespace testing_support
