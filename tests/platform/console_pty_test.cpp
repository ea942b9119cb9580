// Runs the console probe on a pseudo-terminal and reads what it drew through libvterm.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <vterm.h>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the probe as a child on a pty and feeds what it draws into libvterm. Terminal output is
// taken in only by drain(), which runs inside wait_marker(), so a test sends, waits for the
// marker, and only then looks at rows, cells, bells or the cursor. libvterm keeps pointers to this
// object and to callbacks_, so a Probe must stay where it was built.
class Probe {
  public:
    Probe(int rows, int cols, const char* term = "xterm-256color") : rows_(rows), cols_(cols) {
        int sync[2];
        if (::pipe(sync) != 0) throw std::runtime_error("pipe");
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) throw std::runtime_error("forkpty");
        if (pid_ == 0) {
            ::close(sync[0]);
            // The crash test makes the probe call abort(); a limit of zero keeps that from leaving
            // a core file.
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            // The probe keeps a signal ignored if it starts that way; the tests mean the default.
            for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
            ::setenv("TERM", term, 1);
            ::unsetenv("LINES");
            ::unsetenv("COLUMNS");
            // The probe takes the descriptor number as its first argument. pipe() sets no
            // close-on-exec flag, so the write end stays open across execl.
            std::string fd = std::to_string(sync[1]);
            ::execl(PROBE_BINARY, PROBE_BINARY, fd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(sync[1]);
        // The parent has given up its copy of the write end, so the probe's death shows as end of
        // file on sync_. With that copy still open, wait_marker() would sit out its full 5 s
        // instead.
        sync_ = sync[0];
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        vt_ = vterm_new(rows, cols);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        // Needed for the tests to tell the two screens apart: what the probe drew must vanish, and
        // the normal screen's text return, when it leaves the alternate one.
        vterm_screen_enable_altscreen(screen_, 1);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* val, void* self) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<Probe*>(self)->cursor_visible = val->boolean != 0;
            return 1;
        };
        callbacks_.bell = [](void* self) {
            ++static_cast<Probe*>(self)->bells;
            return 1;
        };
        // libvterm stores the address of callbacks_, not a copy, which is why it is a member and
        // not a local. The last argument comes back as self in both lambdas, which can capture
        // nothing because they become plain function pointers.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }
    ~Probe() {
        // Once exit_status() has collected the child, its pid may belong to another process, so it
        // must not be signalled again.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
        ::close(sync_);
        // This frees screen_ too, as it belongs to vt_.
        vterm_free(vt_);
    }

    // Waits (5 s at most) for the probe's next marker line, taking in its terminal output.
    bool wait_marker(char marker) {
        auto give_up = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < give_up) {
            if (auto at = pending_.find(marker); at != std::string::npos) {
                // Drops the marker, the newline after it and everything before it. With "W\nE\n"
                // pending, waiting for W leaves "E\n", while waiting for E first leaves nothing
                // and the W is lost.
                pending_.erase(0, at + 2);
                // Markers come through the pipe and the picture through the pty, so the pty may
                // still hold output when the marker is seen. Without this the caller could look at
                // a half-drawn grid.
                drain();
                return true;
            }
            pollfd fds[2] = {{master_, POLLIN, 0}, {sync_, POLLIN, 0}};
            ::poll(fds, 2, 100);
            drain();
            // Any event counts, not just POLLIN: a closed pipe may report only a hangup, and the
            // read below then returns 0.
            if (fds[1].revents) {
                char buf[64];
                ssize_t n = ::read(sync_, buf, sizeof buf);
                if (n > 0) pending_.append(buf, static_cast<std::size_t>(n));
                // End of file means the probe is gone and can send no more markers, so the wait
                // ends early.
                if (n == 0 && pending_.find(marker) == std::string::npos) return false;
            }
        }
        return false;
    }
    void send(std::string_view bytes) {
        // A failed ASSERT leaves only this function; the calling test carries on and usually fails
        // at its next marker.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The ioctl makes the kernel send SIGWINCH to the foreground process group on the pty.
    // libvterm is given the same size so that both sides agree on where lines end.
    void resize(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(master_, TIOCSWINSZ, &ws);
        vterm_set_size(vt_, rows, cols);
        rows_ = rows;
        cols_ = cols;
    }
    // Rows count from 0 here but from 1 in the probe's own calls. Cells never written at the end
    // of a row are left out, while written spaces are kept: hence "keys: 03 " with its trailing
    // space, and "" for an untouched row.
    std::string row(int r) const {
        char buf[1024];
        VTermRect rect{r, r + 1, 0, cols_};
        std::size_t n = vterm_screen_get_text(screen_, buf, sizeof buf, rect);
        return std::string(buf, n);
    }
    VTermScreenCell cell(int r, int c) const {
        VTermScreenCell out{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &out);
        return out;
    }
    // The exit status, or minus the signal that ended the probe.
    int exit_status() {
        // Blocks without a time limit until the probe ends, so call it only after something that
        // ends it. An abort gives -6, as SIGABRT is 6.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status)     ? WEXITSTATUS(status)
               : WIFSIGNALED(status) ? -WTERMSIG(status)
                                     : -1000;
    }
    pid_t pid() const { return pid_; }
    int bells = 0;
    bool cursor_visible = true;
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

  private:
    void drain() {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            // The master is non-blocking, so -1 is the normal way out: nothing is waiting, or the
            // probe's side has been closed.
            if (n <= 0) break;
            vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
        }
    }
    int rows_, cols_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int master_ = -1, sync_ = -1;
    std::string pending_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
};

// Only an indexed colour has a palette number in the union; -1 matches none, so an RGB colour
// fails the comparison.
int indexed(const VTermColor& c) {
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

TEST(ConsolePty, DrawsTheGridDecodesKeysAndGivesTheScreenBack) {
    Probe p(25, 80);
    ASSERT_TRUE(p.wait_marker('W'));
    const std::string top = "Probe ╔═╗ →YellowBlink";
    EXPECT_EQ(p.row(0).substr(0, top.size()), top);
    auto probe = p.cell(0, 0);
    EXPECT_EQ(indexed(probe.fg), 7);
    // The PC and curses numbers have the red and blue bits swapped: 1 (001) becomes 4 (100). In
    // 14, the bright bit 8 stays and 6 (110) becomes 3 (011), giving 11.
    EXPECT_EQ(indexed(probe.bg), 4) << "PC blue is curses colour 4";
    // "Probe ╔═╗ →" fills columns 0 to 10, so Yellow starts at 11 and Blink at 17.
    auto yellow = p.cell(0, 11);
    EXPECT_EQ(indexed(yellow.fg), 11) << "PC 14 is bright curses 3";
    EXPECT_EQ(indexed(yellow.bg), 1) << "PC red is curses colour 1";
    EXPECT_TRUE(p.cell(0, 17).attrs.blink);
    EXPECT_FALSE(p.cell(0, 11).attrs.blink);
    EXPECT_EQ(p.row(24).substr(p.row(24).size() - 1), "Z") << "the last cell, unscrolled";

    struct {
        const char* bytes;
        const char* shown;
    } const keys[] = {
        {"\x1b[A", "key 00 48"}, {"\x1bOk", "key 00 4E"},    {"\xc3\xa9", "key 82"},
        {"\x7f", "key 08"},      {"\x1b[1;5D", "key 00 73"},
    };
    for (auto k : keys) {
        p.send(k.bytes);
        ASSERT_TRUE(p.wait_marker('W')) << k.shown;
        EXPECT_EQ(p.row(2).substr(0, std::string(k.shown).size()), k.shown);
    }
    p.send("b");
    ASSERT_TRUE(p.wait_marker('W'));
    EXPECT_EQ(p.bells, 1);
    EXPECT_TRUE(p.cursor_visible);
    // The probe puts the cursor at row 5, column n before its nth read. Five table keys and b make
    // this the seventh read: column 7, or 6 counted from 0.
    EXPECT_EQ(p.cursor().row, 4);
    EXPECT_EQ(p.cursor().col, 6) << "the cursor follows the grid's";
    p.send("h");
    ASSERT_TRUE(p.wait_marker('W'));
    EXPECT_FALSE(p.cursor_visible);
    p.send("h");
    ASSERT_TRUE(p.wait_marker('W'));
    EXPECT_TRUE(p.cursor_visible);
    p.send("t");
    ASSERT_TRUE(p.wait_marker('W'));
    // The probe reads twice after t, first with a 30 ms deadline, then for the next key. A key
    // sent between the two markers would end the first read before it timed out.
    ASSERT_TRUE(p.wait_marker('W')) << "the wait with a deadline";
    EXPECT_EQ(p.row(3).substr(0, 9), "timed out");

    p.send("\x1b");
    ASSERT_TRUE(p.wait_marker('E')) << "a lone Esc arrives after its timeout";
    EXPECT_EQ(p.exit_status(), 0);
    EXPECT_EQ(p.row(0), "before é") << "the normal screen is back";
    // hex() ends each byte with a space and the list puts one before each key, hence the double
    // spaces. The read that timed out adds no entry.
    EXPECT_EQ(p.row(1), "keys: 00 48  00 4E  82  08  00 73  62  68  68  74  1B ");
}

// ncurses scrolls the terminal's own lines for a scrolled list window; what shows must still
// be the grid, row for row.
TEST(ConsolePty, ScrolledRowsShowAsTheGridHasThem) {
    Probe p(25, 80);
    ASSERT_TRUE(p.wait_marker('W'));
    auto line = [](int r) { return "line " + std::to_string(r) + std::string(70, '.'); };
    auto fresh = [](int n) { return "new " + std::to_string(n) + std::string(70, '-'); };
    // Indexed by the probe's row numbers from 1; only 6 to 23 are used.
    std::vector<std::string> want(24);
    for (int r = 6; r <= 23; ++r) want[r] = line(r);
    p.send("f");
    ASSERT_TRUE(p.wait_marker('W'));
    // The numbers are the probe's key count: f was key 1, so the two s keys are 2 and 3, and S is
    // 4.
    for (int n : {2, 3}) { // up: the new row comes in at the bottom
        want.erase(want.begin() + 6);
        want.insert(want.begin() + 23, fresh(n));
        p.send("s");
        ASSERT_TRUE(p.wait_marker('W'));
    }
    want.erase(want.begin() + 23); // down: at the top
    want.insert(want.begin() + 6, fresh(4));
    p.send("S");
    ASSERT_TRUE(p.wait_marker('W'));
    for (int r = 6; r <= 23; ++r) EXPECT_EQ(p.row(r - 1), want[r]) << "row " << r;
    EXPECT_EQ(p.row(24), std::string(79, ' ') + "Z") << "rows below the window stay";
    // This row is "new 2": it came in at row 23, moved up to 22 with the second s, and S pushed it
    // back down while "new 3" fell off. Its attribute 0x1F has foreground 15.
    EXPECT_EQ(p.cell(22, 0).fg.indexed.idx, 15) << "the new row's colours came along";
}

// The Linux console has no alternate screen and eight colours.
TEST(ConsolePty, LinuxConsoleIsClearedOnReleaseAndUsesBold) {
    Probe p(25, 80, "linux");
    ASSERT_TRUE(p.wait_marker('W'));
    auto yellow = p.cell(0, 11);
    // With eight colours PC 14 cannot be 11, so it shows as 3 with bold for the bright bit.
    EXPECT_EQ(indexed(yellow.fg), 3);
    EXPECT_TRUE(yellow.attrs.bold);
    p.send("\x03");
    ASSERT_TRUE(p.wait_marker('E'));
    EXPECT_EQ(p.exit_status(), 0);
    // The list stands on the first row because "before é" was cleared away with the grid.
    EXPECT_EQ(p.row(0), "keys: 03 ");
    EXPECT_EQ(p.row(1), "");
    auto blank = p.cell(5, 5);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&blank.bg)) << "cleared in the terminal's own colours";
}

// A vt100's terminfo asks for delays ("$<50>" after clear); written out raw, the delay would
// stand as text on the shell's cleared screen.
TEST(ConsolePty, TerminalWithDelaysIsClearedWithoutTheirText) {
    Probe p(25, 80, "vt100");
    ASSERT_TRUE(p.wait_marker('W'));
    p.send("\x03");
    ASSERT_TRUE(p.wait_marker('E'));
    EXPECT_EQ(p.exit_status(), 0);
    EXPECT_EQ(p.row(0), "keys: 03 ");
    EXPECT_EQ(p.row(1), "");
}

// Without cursor addressing the grid cannot be shown: the screen is never taken, and the
// reason names the terminal type.
TEST(ConsolePty, TerminalThatCannotPlaceTheCursorIsRefused) {
    Probe p(25, 80, "dumb");
    // No W comes first, since the probe fails in take_screen() before it reads a key; status 3 is
    // its ProgramExit path.
    ASSERT_TRUE(p.wait_marker('E'));
    EXPECT_EQ(p.exit_status(), 3);
    EXPECT_EQ(p.row(0), "before é");
    EXPECT_NE(p.row(1).find("dumb"), std::string::npos) << p.row(1);
}

TEST(ConsolePty, ACrashPutsTheTerminalRight) {
    Probe p(25, 80);
    ASSERT_TRUE(p.wait_marker('W'));
    p.send("k");
    EXPECT_EQ(p.exit_status(), -SIGABRT);
    // It returns false as soon as the pipe reads end of file, not after 5 s.
    p.wait_marker('E'); // never comes; this takes in the last output
    EXPECT_EQ(p.row(0), "before é") << "the alternate screen was left";
}

// Every signal whose default is to end the program, the real-time ones included.
TEST(ConsolePty, TerminationSignalEndsThroughTheNormalExitPath) {
    std::vector<int> signals = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                                SIGPROF, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
    // glibc works out SIGRTMIN and SIGRTMAX at run time, so the range is walked instead of listed.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        // Each signal ends its probe, so each needs a new one.
        Probe p(25, 80);
        ASSERT_TRUE(p.wait_marker('W'));
        ::kill(p.pid(), sig);
        ASSERT_TRUE(p.wait_marker('E'));
        EXPECT_EQ(p.exit_status(), 3);
        EXPECT_EQ(p.row(0), "before é") << "the alternate screen was left";
        EXPECT_EQ(p.row(1), "exit signal " + std::to_string(sig));
    }
}

// A stop asked for (kill -TSTP) leaves the screen first; the probe's process group is orphaned,
// so the kernel drops the stop itself and the program comes straight back, modes and all.
TEST(ConsolePty, StopRequestLeavesTheScreenAndComesBack) {
    Probe p(25, 80);
    ASSERT_TRUE(p.wait_marker('W'));
    ::kill(p.pid(), SIGTSTP);
    // No key was sent, so this marker can only come from the probe starting its wait again after
    // the stop request.
    ASSERT_TRUE(p.wait_marker('W'));
    EXPECT_EQ(p.row(0).substr(0, 6), "Probe ") << "drawn again";
    p.send("\x1bOk");
    ASSERT_TRUE(p.wait_marker('W'));
    EXPECT_EQ(p.row(2).substr(0, 9), "key 00 4E");
    p.send("\x1b");
    ASSERT_TRUE(p.wait_marker('E'));
    EXPECT_EQ(p.exit_status(), 0);
}

TEST(ConsolePty, TooSmallTerminalHoldsKeysButCtrlC) {
    Probe p(20, 70);
    ASSERT_TRUE(p.wait_marker('W'));
    EXPECT_NE(p.row(0).find("80 x 25"), std::string::npos) << p.row(0);
    // All three keys go in one write, yet only Ctrl+C may reach the list: x and the Up arrow are
    // dropped while the grid cannot be shown.
    p.send("x\x1b[A\x03");
    ASSERT_TRUE(p.wait_marker('E'));
    EXPECT_EQ(p.exit_status(), 0);
    EXPECT_EQ(p.row(1), "keys: 03 ");
}

TEST(ConsolePty, RepaintsWhenTheSizeComesBack) {
    Probe p(20, 70);
    ASSERT_TRUE(p.wait_marker('W'));
    p.resize(30, 100);
    // The new size alone must bring this marker, as no key has been sent.
    ASSERT_TRUE(p.wait_marker('W'));
    EXPECT_EQ(p.row(0).substr(0, 6), "Probe ");
    EXPECT_EQ(p.row(2).substr(0, 10), "no key yet");
    p.send("a");
    ASSERT_TRUE(p.wait_marker('W'));
    // The key typed after the resize is the first one the probe gets, and is shown as usual.
    EXPECT_EQ(p.row(2).substr(0, 6), "key 61");
}

} // namespace
