// A tiny full-screen program that exercises the terminal harness the way Corvane uses a terminal:
// alternate screen, application cursor and keypad modes, colours, a sync pipe marker before each
// key wait. It reads one byte per wait, so a burst of keys gives one marker per byte.
//
// Keys: q leaves (alternate screen off, "bye" on the normal screen, exit status 3); b rings the
// bell; h hides the cursor; d asks the terminal for the cursor position and shows the answer.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int sync_fd = -1;
volatile sig_atomic_t resized = 0;
std::string seen;   // every byte read, as hex
std::string answer; // the terminal's answer to the position query
int key_count = 0;
bool cursor_hidden = false;

void out(const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        ssize_t n = write(1, s.data() + off, s.size() - off);
        if (n > 0)
            off += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            std::exit(9);
    }
}

void marker(const char* m) {
    if (sync_fd >= 0) (void)!write(sync_fd, m, 2);
}

void draw() {
    winsize ws{};
    ioctl(0, TIOCGWINSZ, &ws);
    std::string s = "\x1b[0m\x1b[2J\x1b[H";
    // Row 1: one cell per colour case, read back by the harness test in this order.
    const char* cases[] = {"\x1b[0;34;41m",   "\x1b[0;94;100m",         "\x1b[0;1;31;40m",
                           "\x1b[0;5;33;44m", "\x1b[0;38;5;11;48;5;6m", "\x1b[0;7;32;40m",
                           "\x1b[0m"};
    for (const char* c : cases) s += std::string(c) + "X";
    s += "\x1b[0m\x1b[2;1Hsize " + std::to_string(ws.ws_row) + "x" + std::to_string(ws.ws_col);
    s += "\x1b[3;1Hseen" + seen;
    s += "\x1b[4;1H\u2500\u2502\u00e9";
    s += "\x1b[5;1Hkeys " + std::to_string(key_count);
    s += "\x1b[6;1Hanswer " + answer;
    s += cursor_hidden ? "\x1b[?25l" : "\x1b[?25h";
    s += "\x1b[5;7H";
    out(s);
}

void on_winch(int) {
    resized = 1;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--sync-fd") == 0) sync_fd = std::atoi(argv[i + 1]);

    termios saved{};
    tcgetattr(0, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(0, TCSANOW, &raw);
    struct sigaction sa {};
    sa.sa_handler = on_winch;
    sigaction(SIGWINCH, &sa, nullptr);

    out("\x1b[?1049h\x1b[?1h\x1b=");
    draw();
    for (;;) {
        if (resized) {
            resized = 0;
            draw();
        }
        marker("W\n");
        pollfd p{0, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return 8;
        }
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return 7;
        }
        ++key_count;
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", c);
        seen += hex;
        if (seen.size() > 60) seen.erase(0, seen.size() - 60);
        if (c == 'q') break;
        if (c == 'b') out("\a");
        if (c == 'h') cursor_hidden = true;
        if (c == 'd') {
            out("\x1b[6n");
            answer.clear();
            while (answer.empty() || answer.back() != 'R') {
                if (read(0, &c, 1) != 1) return 6;
                if (c != 0x1b) answer += static_cast<char>(c);
            }
        }
        draw();
    }
    out("\x1b[0m\x1b[?25h\x1b[?1l\x1b>\x1b[?1049lbye\r\n");
    tcsetattr(0, TCSANOW, &saved);
    marker("E\n");
    return 3;
}
