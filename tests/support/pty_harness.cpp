/*
 * Runs a program on a pseudo-terminal and feeds what it prints to a libvterm screen, so a test can
 * send keys and read back cells, text and cursor. The constructor builds the emulator, forks the
 * child, and gives it a second channel, a pipe on which it writes a line "W" when it waits for a
 * key. pump is the heart: it polls the pty, the pipe and the child's pidfd, and passes each event
 * to read_pty, read_sync or check_child, which update the shared state. Input goes through
 * before_input, which clears old markers, and then write_pty; a wait_ready after it returns once a
 * new marker has come and the screen is quiet. Failures are thrown as HarnessError, usually with a
 * dump of the screen. The last functions turn code page 437 bytes and code points into UTF-8.
 */
#include "support/pty_harness.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern "C" {
#include <vterm.h>
}

extern char** environ;

namespace testing_support {

namespace {

using namespace std::chrono_literals;

VTerm* as_vt(void* p) {
    return static_cast<VTerm*>(p);
}

// curses colour numbers follow the ANSI order (red before blue); the PC palette has blue at 1.
constexpr std::array<int, 8> ansi_to_pc{0, 4, 2, 6, 1, 5, 3, 7};

// Takes an index of 0..15 in ANSI order. The low three bits choose the hue and 8 marks the bright
// half, which is kept: index 12 has hue 4, mapped to 1, plus 8 gives 9.
int pc_from_index(int idx) {
    return ansi_to_pc[idx & 7] + (idx >= 8 ? 8 : 0);
}

} // namespace

// libvterm is a C library, so its hooks are static functions that get the harness back through the
// user pointer. They run inside vterm_input_write and the keyboard calls; being nested here lets
// them set the harness's private members. Returning 1 tells libvterm the event was handled.
struct PtyHarness::Callbacks {
    static int movecursor(VTermPos pos, VTermPos, int visible, void* user) {
        auto* h = static_cast<PtyHarness*>(user);
        h->cursor_row_ = pos.row;
        h->cursor_col_ = pos.col;
        h->cursor_visible_ = visible != 0;
        return 1;
    }
    // alt_screen_ changes in the middle of a vterm_input_write, as the sequence is parsed;
    // to_emulator depends on this to know whether there is an alternate screen to save.
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* h = static_cast<PtyHarness*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) h->alt_screen_ = val->boolean != 0;
        if (prop == VTERM_PROP_CURSORVISIBLE) h->cursor_visible_ = val->boolean != 0;
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<PtyHarness*>(user)->bells_;
        return 1;
    }
    // Receives what the emulator would send as a terminal: encoded keys from vterm_keyboard_key
    // and its replies to queries in the program's output. Both reach the program as input.
    static void output(const char* s, std::size_t len, void* user) {
        static_cast<PtyHarness*>(user)->write_pty(std::string_view(s, len));
    }
};

namespace {

// Set by name on a value-initialised struct: libvterm adds members from release to release
// (0.3.3 added sb_clear), and each one the harness does not set stays null.
VTermScreenCallbacks make_screen_callbacks() {
    VTermScreenCallbacks c{};
    c.movecursor = &PtyHarness::Callbacks::movecursor;
    c.settermprop = &PtyHarness::Callbacks::settermprop;
    c.bell = &PtyHarness::Callbacks::bell;
    return c;
}
// Kept for the whole process because libvterm stores the pointer to this table and does not copy
// it.
const VTermScreenCallbacks screen_callbacks = make_screen_callbacks();

// Colours outside the 16 basic ones (256-colour cube, RGB) are matched to the nearest palette
// entry, so a program that chose such a colour still reads as a PC colour.
int pc_colour(VTerm* vt, VTermColor col, bool foreground) {
    // Default colours have no meaningful index of their own, so they are settled first as light
    // grey (7) on black (0).
    if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&col)) return 7;
    if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&col)) return 0;
    if (VTERM_COLOR_IS_INDEXED(&col) && col.indexed.idx < 16) return pc_from_index(col.indexed.idx);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VTermState* state = vterm_obtain_state(vt);
    vterm_screen_convert_color_to_rgb(screen, &col);
    // Nearest entry by squared RGB distance. A best_d of -1 means nothing has been compared yet,
    // and the strict comparison keeps the lower index on a tie. The palette is walked in ANSI
    // order, so the winner still has to be mapped to PC order.
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        vterm_state_convert_color_to_rgb(state, &p);
        long dr = long(p.rgb.red) - col.rgb.red;
        long dg = long(p.rgb.green) - col.rgb.green;
        long db = long(p.rgb.blue) - col.rgb.blue;
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return pc_from_index(best);
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

// The order matters: the emulator exists before any output can arrive, and argument and
// environment arrays are complete before the fork. The parent's half then makes its descriptors
// non-blocking, which the read loops need in order to stop.
PtyHarness::PtyHarness(PtyOptions options) : options_(std::move(options)) {
    if (options_.argv.empty()) throw HarnessError("PtyHarness: no program given");
    rows_ = options_.rows;
    cols_ = options_.cols;

    VTerm* vt = vterm_new(rows_, cols_);
    vt_ = vt;
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, &Callbacks::output, this);
    VTermScreen* screen = vterm_obtain_screen(vt);
    // Without this libvterm keeps no separate alternate buffer, and the normal screen's text would
    // not survive a full-screen program.
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_set_callbacks(screen, &screen_callbacks, this);
    vterm_screen_reset(screen, 1);

    // Everything the child needs is built before the fork: only async-signal-safe calls after it.
    std::vector<std::string> args = options_.argv;
    // Both inserts go to position 1, so the number goes in first and the flag lands before it:
    // "prog file" becomes "prog --sync-fd N file".
    if (options_.sync_flag) {
        args.insert(args.begin() + 1, std::to_string(sync_fd));
        args.insert(args.begin() + 1, "--sync-fd");
    }
    // The pointers lead into the strings of args, so args must not change or go away before
    // execve. The same holds for envp and env.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Defaults come first and the caller's settings after them, so that the loop that applies them
    // in order lets the caller replace TERM or LANG.
    std::vector<std::pair<std::string, std::string>> env_over = {{"TERM", "xterm-256color"},
                                                                 {"LANG", "C.UTF-8"}};
    for (auto& e : options_.env) env_over.push_back(e);
    // Variables inherited from the developer's own terminal or locale that could change how the
    // program draws. An explicit entry in options_.env still gets through, as overrides are added
    // after this filter.
    std::vector<std::string> env_drop = {"LC_ALL",   "LC_CTYPE", "LINES", "COLUMNS",
                                         "TERMINFO", "TMUX",     "STY"};
    for (auto& u : options_.unset_env) env_drop.push_back(u);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view kv(*e);
        std::string_view name = kv.substr(0, kv.find('='));
        bool keep =
            std::none_of(env_over.begin(), env_over.end(),
                         [&](auto& o) { return o.first == name; }) &&
            std::none_of(env_drop.begin(), env_drop.end(), [&](auto& d) { return d == name; });
        if (keep) env.emplace_back(kv);
    }
    for (auto& over : env_over) {
        // A later override of the same name wins.
        const std::string& k = over.first;
        // The "=" belongs to the prefix that is tested: removing TERM must not also remove a
        // variable whose name merely starts with TERM.
        std::erase_if(env, [&](const std::string& s) { return s.rfind(k + "=", 0) == 0; });
        env.push_back(k + "=" + over.second);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* cwd = options_.cwd.empty() ? nullptr : options_.cwd.c_str();

    int sp[2];
    // Close-on-exec on both ends keeps the original descriptors out of the program; the child
    // makes one inheritable copy at sync_fd.
    if (pipe2(sp, O_CLOEXEC) != 0) throw HarnessError(std::string("pipe2: ") + strerror(errno));
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);

    // A shared mapping lets the child's time stamp reach the parent, since ordinary memory is
    // separate after the fork. If it cannot be made the harness still works, and
    // time_to_first_wait has no answer.
    exec_stamp_ =
        mmap(nullptr, sizeof(timespec), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (exec_stamp_ == MAP_FAILED) exec_stamp_ = nullptr;
    auto* stamp = static_cast<timespec*>(exec_stamp_);
    if (stamp) *stamp = timespec{};

    // The child gets the slave side as its controlling terminal and as descriptors 0 to 2. The
    // window size is passed here so the program finds it right from its first look.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) {
        close(sp[0]);
        close(sp[1]);
        throw HarnessError(std::string("forkpty: ") + strerror(errno));
    }
    if (pid_ == 0) {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so in that
        // case the flag is cleared by hand. A real dup2 makes a copy without the flag.
        if (sp[1] == sync_fd) {
            fcntl(sync_fd, F_SETFD, 0);
        } else {
            dup2(sp[1], sync_fd);
        }
        // Asks the kernel to close everything above sync_fd, so descriptors the test process
        // happens to hold are not passed on to the program.
        syscall(SYS_close_range, sync_fd + 1, ~0U, 0);
        // The mask of blocked signals survives execve, so one blocked in the test process would
        // otherwise stay blocked in the program.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGWINCH})
            signal(sig, SIG_DFL);
        // A program keeps an ignored signal ignored; the tests send these expecting their
        // default meaning.
        for (int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU})
            signal(sig, SIG_DFL);
        // The message goes to the pty, so it appears in the screen dump of a later failure. The
        // statuses follow the shell's habit: 126 here, 127 when the program cannot be started.
        if (cwd && chdir(cwd) != 0) {
            const char msg[] = "pty harness: chdir failed\r\n";
            (void)!write(2, msg, sizeof msg - 1);
            _exit(126);
        }
        // The clock the parent reads as steady_clock.
        if (stamp) clock_gettime(CLOCK_MONOTONIC, stamp);
        // Returns only on failure. The lines after it must end with _exit, so that the copy of the
        // test process runs none of the parent's exit handlers or destructors.
        execve(argv[0], argv.data(), envp.data());
        const char msg[] = "pty harness: exec failed\r\n";
        (void)!write(2, msg, sizeof msg - 1);
        _exit(127);
    }
    // While the parent held this end open, read_sync would never see the end of the pipe after the
    // program has gone.
    close(sp[1]);
    sync_read_ = sp[0];
    if (const char* name = ptsname(master_)) slave_name_ = name;
    // read_pty and read_sync read until EAGAIN; on a blocking descriptor their last read would
    // hang.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(sync_read_, F_SETFL, fcntl(sync_read_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    // Becomes readable when the child ends, so poll can wait for that together with the output. If
    // the call fails the value is -1 and pump checks with waitpid instead.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

// A child still running is killed and then waited for, so no zombie stays behind. SIGKILL cannot
// be caught, so the blocking waitpid does not depend on the program's cooperation.
PtyHarness::~PtyHarness() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (master_ >= 0) close(master_);
    if (sync_read_ >= 0) close(sync_read_);
    if (pidfd_ >= 0) close(pidfd_);
    if (vt_) vterm_free(as_vt(vt_));
    if (exec_stamp_) munmap(exec_stamp_, sizeof(timespec));
}

std::optional<std::chrono::nanoseconds> PtyHarness::time_to_first_wait() const {
    const auto* stamp = static_cast<const timespec*>(exec_stamp_);
    // A stamp still at zero means the child never got as far as execve, or died before it; there
    // is then no start to measure from.
    if (!first_w_at_ || !stamp || (stamp->tv_sec == 0 && stamp->tv_nsec == 0)) return std::nullopt;
    const Clock::time_point exec_at{std::chrono::seconds(stamp->tv_sec) +
                                    std::chrono::nanoseconds(stamp->tv_nsec)};
    return std::chrono::duration_cast<std::chrono::nanoseconds>(*first_w_at_ - exec_at);
}

// Drains the pty until it would block or has ended. output_ keeps the raw bytes exactly as read,
// while to_emulator may hold a few back.
void PtyHarness::read_pty() {
    char buf[8192];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, static_cast<std::size_t>(n));
            // A marker the program wrote while this output waited is taken first: its time is
            // the program's, not the emulator's.
            if (sync_read_ >= 0) read_sync();
            to_emulator(std::string_view(buf, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // EIO: every slave descriptor is closed, the program is gone.
        pty_eof_ = true;
        vterm_input_write(as_vt(vt_), held_.data(), held_.size());
        held_.clear();
        return;
    }
}

// The emulator switches buffers as it reads the sequence, so the alternate screen is read just
// before each exit from it.
void PtyHarness::to_emulator(std::string_view bytes) {
    static constexpr std::string_view leave_alt = "\x1b[?1049l";
    // Starts with the tail kept from the last call, so a sequence split between two reads is found
    // whole.
    std::string data = held_ + std::string(bytes);
    held_.clear();
    std::string_view rest = data;
    for (std::size_t at; (at = rest.find(leave_alt)) != std::string_view::npos;) {
        // Three steps in strict order: everything before the sequence is drawn, the finished
        // alternate screen is saved, and then the sequence itself switches buffers. Saving after
        // the switch would capture the normal screen.
        vterm_input_write(as_vt(vt_), rest.data(), at);
        if (alt_screen_) alt_screen_when_left_ = screen_text();
        vterm_input_write(as_vt(vt_), rest.data() + at, leave_alt.size());
        rest.remove_prefix(at + leave_alt.size());
    }
    // Looks for an end of the data that could be the start of the sequence, at most 7 of its 8
    // bytes. If a read ends in "\x1b[?10", those 5 bytes wait in held_, and a next read starting
    // with "49l" completes them.
    for (std::size_t k = std::min(rest.size(), leave_alt.size() - 1); k > 0; --k) {
        if (leave_alt.starts_with(rest.substr(rest.size() - k))) {
            held_ = std::string(rest.substr(rest.size() - k));
            rest.remove_suffix(k);
            break;
        }
    }
    vterm_input_write(as_vt(vt_), rest.data(), rest.size());
}

// Puts text on the emulated screen that the program did not write, so it is not added to output_.
// Then it switches on line editing, echo, signal keys, CR-to-newline input and output processing,
// as a shell would have them; a program that needs raw input must set its modes again.
void PtyHarness::shell_interlude(std::string_view output) {
    vterm_input_write(as_vt(vt_), output.data(), output.size());
    termios t{};
    if (tcgetattr(master_, &t) != 0) fail(std::string("tcgetattr: ") + strerror(errno));
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_iflag |= ICRNL;
    t.c_oflag |= OPOST;
    if (tcsetattr(master_, TCSANOW, &t) != 0) fail(std::string("tcsetattr: ") + strerror(errno));
}

// Collects marker lines. sync_buf_ keeps an unfinished line between calls, so a marker is counted
// only once its newline has come.
void PtyHarness::read_sync() {
    char buf[256];
    for (;;) {
        ssize_t n = read(sync_read_, buf, sizeof buf);
        if (n > 0) {
            sync_buf_.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Reached at the end of the pipe or on a hard error. The -1 takes the descriptor out of
        // pump's poll set, where it would otherwise report an event at once every time.
        close(sync_read_);
        sync_read_ = -1;
        break;
    }
    std::size_t nl;
    while ((nl = sync_buf_.find('\n')) != std::string::npos) {
        std::string line = sync_buf_.substr(0, nl);
        sync_buf_.erase(0, nl + 1);
        if (line == "W") {
            ++w_count_;
            if (!first_w_at_) first_w_at_ = Clock::now();
        }
        if (line == "E") saw_e_ = true;
    }
}

// Reaps the child at most once and without blocking. After that the process number may be reused
// by the system, which is why the senders of signals test reaped_ first.
void PtyHarness::check_child() {
    if (reaped_ || pid_ <= 0) return;
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        status_ = st;
        if (pidfd_ >= 0) {
            close(pidfd_);
            pidfd_ = -1;
        }
    }
}

// Waits once, for at most the given time, and handles whatever is ready. True means something was
// handled, so callers can loop until a call returns false to find a quiet moment.
bool PtyHarness::pump(std::chrono::milliseconds wait) {
    std::array<pollfd, 3> fds{};
    // Sources that have ended are left out, so positions in fds vary; each index stays -1 when its
    // source is absent.
    int n = 0;
    int pty_i = -1, sync_i = -1, pid_i = -1;
    if (!pty_eof_) {
        pty_i = n;
        fds[n++] = {master_, POLLIN, 0};
    }
    if (sync_read_ >= 0) {
        sync_i = n;
        fds[n++] = {sync_read_, POLLIN, 0};
    }
    if (!reaped_ && pidfd_ >= 0) {
        pid_i = n;
        fds[n++] = {pidfd_, POLLIN, 0};
    }
    // Without a pidfd the child is looked at every 10 ms.
    auto ms = wait.count();
    if (!reaped_ && pidfd_ < 0) ms = std::min<long>(ms, 10);
    // With nothing left to poll there is no wait at all: the call returns false at once.
    if (n == 0) {
        check_child();
        return false;
    }
    int r = poll(fds.data(), static_cast<nfds_t>(n), static_cast<int>(ms));
    if (r < 0 && errno != EINTR) throw HarnessError(std::string("poll: ") + strerror(errno));
    bool any = false;
    if (r > 0) {
        // Any event counts, not just POLLIN, because a closed far end may report POLLHUP alone;
        // the read then finds the end. Markers are read before output so that drawing does not
        // delay the time taken for the first W.
        if (sync_i >= 0 && fds[sync_i].revents) {
            read_sync();
            any = true;
        }
        if (pty_i >= 0 && fds[pty_i].revents) {
            read_pty();
            any = true;
        }
        if (pid_i >= 0 && fds[pid_i].revents) {
            check_child();
            any = true;
        }
    }
    if (pidfd_ < 0) check_child();
    return any;
}

// Must come before the input is sent: a marker already in the pipe would otherwise make the next
// wait succeed before the program has seen the new input.
void PtyHarness::before_input() {
    // Whatever the program wrote before this input belongs to the earlier state.
    while (pump(0ms)) {
    }
    w_count_ = 0;
}

// Writes everything or throws. A full input queue shows as EAGAIN, and one deadline covers the
// whole text, however many partial writes it takes.
void PtyHarness::write_pty(std::string_view bytes) {
    auto deadline = Clock::now() + options_.timeout;
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Clock::now() > deadline) fail("the program does not read its input");
            // A long burst: the program may be blocked writing its screen until it is read.
            pollfd p{master_, POLLOUT | POLLIN, 0};
            poll(&p, 1, 10);
            if (p.revents & POLLIN) read_pty();
            continue;
        }
        fail(std::string("writing to the pty: ") + strerror(errno));
    }
}

void PtyHarness::type(std::string_view bytes) {
    before_input();
    // A final escape byte may be the start of a longer key sequence, so the program may wait a
    // while before acting on it; try_wait_ready then uses settle_after_esc.
    lone_esc_ = !bytes.empty() && bytes.back() == '\x1b';
    write_pty(bytes);
}

// Most keys go through libvterm, which encodes them for the modes the program has set, such as
// application cursor keys, and sends the bytes through Callbacks::output to write_pty. An unknown
// name throws.
void PtyHarness::key(std::string_view name) {
    struct Named {
        std::string_view name;
        VTermKey key;
        VTermModifier mod;
    };
    static const Named table[] = {
        {"Enter", VTERM_KEY_ENTER, VTERM_MOD_NONE},
        {"Tab", VTERM_KEY_TAB, VTERM_MOD_NONE},
        {"Backspace", VTERM_KEY_BACKSPACE, VTERM_MOD_NONE},
        {"Esc", VTERM_KEY_ESCAPE, VTERM_MOD_NONE},
        {"Up", VTERM_KEY_UP, VTERM_MOD_NONE},
        {"Down", VTERM_KEY_DOWN, VTERM_MOD_NONE},
        {"Left", VTERM_KEY_LEFT, VTERM_MOD_NONE},
        {"Right", VTERM_KEY_RIGHT, VTERM_MOD_NONE},
        {"Ins", VTERM_KEY_INS, VTERM_MOD_NONE},
        {"Del", VTERM_KEY_DEL, VTERM_MOD_NONE},
        {"Home", VTERM_KEY_HOME, VTERM_MOD_NONE},
        {"End", VTERM_KEY_END, VTERM_MOD_NONE},
        {"PgUp", VTERM_KEY_PAGEUP, VTERM_MOD_NONE},
        {"PgDn", VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE},
        {"Ctrl+Left", VTERM_KEY_LEFT, VTERM_MOD_CTRL},
        {"Ctrl+Right", VTERM_KEY_RIGHT, VTERM_MOD_CTRL},
        {"Ctrl+Up", VTERM_KEY_UP, VTERM_MOD_CTRL},
        {"Ctrl+Down", VTERM_KEY_DOWN, VTERM_MOD_CTRL},
        {"KP+", VTERM_KEY_KP_PLUS, VTERM_MOD_NONE},
        {"KP-", VTERM_KEY_KP_MINUS, VTERM_MOD_NONE},
        {"KPEnter", VTERM_KEY_KP_ENTER, VTERM_MOD_NONE},
    };
    before_input();
    lone_esc_ = name == "Esc";
    if (name == "Ctrl+C") {
        write_pty("\x03");
        return;
    }
    // Function keys are computed, not listed: "F10" gives n = 10, while "F0" and "F13" are
    // refused.
    if (name.size() >= 2 && name[0] == 'F') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') throw HarnessError("unknown key name: " + std::string(name));
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 12) throw HarnessError("unknown key name: " + std::string(name));
        vterm_keyboard_key(as_vt(vt_), static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)),
                           VTERM_MOD_NONE);
        return;
    }
    for (const auto& k : table) {
        if (k.name == name) {
            vterm_keyboard_key(as_vt(vt_), k.key, k.mod);
            return;
        }
    }
    throw HarnessError("unknown key name: " + std::string(name));
}

// True when the program has written a marker, its output has settled and no typed byte is left
// unread; false when time runs out or the program is gone. It does not throw for a timeout, which
// is left to wait_ready.
bool PtyHarness::try_wait_ready(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        while (w_count_ == 0) {
            // The child is reaped and both channels have ended, so no marker can come any more and
            // waiting out the timeout would be pointless.
            if (reaped_ && pty_eof_ && sync_read_ < 0) return false;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) return false;
            pump(left);
        }
        // The program wrote its screen update before the W; drain until the pty has been quiet
        // for the settle time, taking any further markers of a burst of keys along.
        auto settle = lone_esc_ ? options_.settle_after_esc : options_.settle;
        // Each event starts a new settle period, so a steady stream of output could go on for
        // ever; the deadline ends it.
        while (pump(settle)) {
            if (Clock::now() > deadline) return false;
        }
        // Cleared before the check of pending input, so that going round again waits for a further
        // marker and does not accept the one just used.
        w_count_ = 0;
        // A W written while typed bytes still wait in the terminal's input queue came between
        // two reads of a long burst: the program has more to do.
        if (input_pending() == 0) return true;
    }
}

// Opens the slave side because there FIONREAD counts bytes the program has yet to read; on the
// master it would count output. O_NOCTTY keeps the terminal from becoming the test process's own.
// Any failure counts as nothing pending.
std::size_t PtyHarness::input_pending() const {
    if (reaped_ || slave_name_.empty()) return 0;
    int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0) n = 0;
    close(fd);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void PtyHarness::wait_ready() {
    if (try_wait_ready(options_.timeout)) return;
    if (reaped_)
        fail("the program ended (" + describe_status(status_) + ") before waiting for a key");
    fail("no key wait within " + std::to_string(options_.timeout.count()) + " ms");
}

// Waits for both the end of the process and the end of its output, since the last bytes may still
// be in the pty when the child is reaped. A death by signal is returned the shell's way: SIGTERM,
// 15, gives 143.
int PtyHarness::wait_exit() {
    auto deadline = Clock::now() + options_.timeout;
    while (!reaped_ || !pty_eof_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            // A descendant may still hold the pty; the program itself has gone.
            if (reaped_) break;
            fail("the program did not end within " + std::to_string(options_.timeout.count()) +
                 " ms");
        }
        // Once the child is reaped, little more output is expected: waits are cut to 200 ms, and
        // 50 ms of silence ends the loop even if another process keeps the pty open.
        pump(reaped_ ? std::min(left, 200ms) : left);
        if (reaped_ && !pty_eof_ && !pump(50ms)) break;
    }
    // Takes in markers written just before the end, such as a last "E", that the loop may have
    // left in the pipe.
    if (sync_read_ >= 0) read_sync();
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
    return -1;
}

// Old output is drained at the old size first. The emulator is resized before the kernel is told,
// because TIOCSWINSZ sends the program SIGWINCH and its redraw must meet a screen of the new size.
void PtyHarness::resize(int rows, int cols) {
    before_input();
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(as_vt(vt_), rows, cols);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(master_, TIOCSWINSZ, &ws) != 0) fail(std::string("TIOCSWINSZ: ") + strerror(errno));
}

// Clears old markers like the other inputs, so wait_ready can follow a signal the program answers
// by redrawing.
void PtyHarness::kill(int sig) {
    before_input();
    if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

// Rows and columns count from 1, as in cursor, while libvterm counts from 0. A position off the
// screen throws.
TermCell PtyHarness::cell(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_)
        throw HarnessError("cell(" + std::to_string(row) + ", " + std::to_string(col) +
                           ") is off the screen");
    VTerm* vt = as_vt(vt_);
    VTermScreenCell c{};
    vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row - 1, col - 1}, &c);
    TermCell t;
    // A cell never written has no character and reads as a blank.
    t.ch = c.chars[0] ? static_cast<char32_t>(c.chars[0]) : U' ';
    t.bold = c.attrs.bold;
    t.blink = c.attrs.blink;
    t.fg = pc_colour(vt, c.fg, true);
    t.bg = pc_colour(vt, c.bg, false);
    // Bold brightens a basic colour, as on a PC: ANSI red becomes 4, and bold makes it 12. Bold
    // text in the default colour stays 7. The swap for reverse comes after, so the brightened
    // colour ends up as the background.
    if (t.bold && t.fg < 8 && !VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) t.fg += 8;
    if (c.attrs.reverse) std::swap(t.fg, t.bg);
    return t;
}

// One character per cell with trailing blanks kept. The length in bytes can exceed cols_, as
// characters outside ASCII take several bytes.
std::string PtyHarness::row_text(int row) const {
    std::string s;
    for (int c = 1; c <= cols_; ++c) s += utf8_of(cell(row, c).ch);
    return s;
}

std::string PtyHarness::screen_text() const {
    std::string s;
    for (int r = 1; r <= rows_; ++r) s += row_text(r) + "\n";
    return s;
}

std::pair<int, int> PtyHarness::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(as_vt(vt_)), &pos);
    return {pos.row + 1, pos.col + 1};
}

// Meant for after the program has left its full-screen view. Trailing blanks and empty rows at the
// bottom are dropped; empty rows between texts stay, so the index still matches the screen row.
std::vector<std::string> PtyHarness::normal_screen_lines() const {
    if (alt_screen_) fail("the alternate screen is still shown");
    std::vector<std::string> lines;
    for (int r = 1; r <= rows_; ++r) {
        std::string s = row_text(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        lines.push_back(std::move(s));
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// The bars at both ends of a row make trailing blanks visible, and the row numbers are those that
// cell takes.
std::string PtyHarness::dump() const {
    std::ostringstream o;
    auto [r, c] = cursor();
    o << "screen " << rows_ << "x" << cols_ << (alt_screen_ ? ", alternate" : ", normal")
      << ", cursor " << r << "," << c << (cursor_visible_ ? " shown" : " hidden") << "\n";
    for (int row = 1; row <= rows_; ++row) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", row);
        o << num << row_text(row) << "|\n";
    }
    return o.str();
}

// argv[0] exists because the constructor refuses an empty argv. Always throws, so callers need no
// return after it.
void PtyHarness::fail(const std::string& what) const {
    throw HarnessError(options_.argv[0] + ": " + what + "\n" + dump());
}

// The table has an entry for each byte value, so no range check is needed. Byte 0 gives a blank,
// and the control codes give visible symbols, not controls.
char32_t cp437_to_unicode(unsigned char byte) {
    static constexpr char32_t table[256] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020,
        0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B,
        0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036,
        0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041,
        0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C,
        0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
        0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062,
        0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D,
        0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078,
        0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
        0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
        0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
        0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1,
        0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
        0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
        0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
        0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
        0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5,
        0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1,
        0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F,
        0x00B2, 0x25A0, 0x00A0,
    };
    return table[byte];
}

// Picks the length by size and spreads the bits, six to each following byte: 0xE9 becomes C3 A9,
// and 0x2502 becomes E2 94 82.
std::string utf8_of(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string cp437_to_utf8(std::string_view bytes) {
    std::string s;
    // The loop variable is unsigned so that bytes from 0x80 up stay positive where plain char is
    // signed.
    for (unsigned char b : bytes) s += utf8_of(cp437_to_unicode(b));
    return s;
}

} // namespace testing_support
