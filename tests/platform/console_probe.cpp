// A tiny program over the real terminal console, driven by console_pty_test through a pty:
// it draws a known grid, shows each key it reads as hex on row 3, and lists them all on the
// normal screen when it ends (Esc, or Ctrl+C).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/exits.hpp"
#include "platform/keys.hpp"
#include "platform/screen.hpp"
#include "platform/terminal_console.hpp"

using namespace platform;

namespace {
std::string hex(const std::string& key) {
    std::string out;
    char buf[4];
    for (unsigned char c : key) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}
} // namespace

int main(int argc, char** argv) {
    int sync_fd = argc > 1 ? std::atoi(argv[1]) : -1;
    TerminalConsole con(sync_fd);
    std::vector<std::string> keys;
    con.message_line("before \x82");
    try {
        con.take_screen();
        Screen s;
        set_colours(s, 7, 1);
        clear(s);
        print(s, "Probe \xC9\xCD\xBB \x1A");
        set_colours(s, 14, 4);
        print(s, "Yellow");
        set_colours(s, 16 + 2, 0);
        print(s, "Blink");
        set_colours(s, 7, 1);
        locate(s, 3, 1);
        print(s, "no key yet");
        locate(s, 25, 80);
        print(s, "Z");
        for (int n = 1;; ++n) {
            locate(s, 5, n);
            std::string k = con.read_key(s, std::nullopt);
            keys.push_back(k);
            put_row(s, std::string(80, ' '), 3, 0x17);
            put_row(s, "key " + hex(k), 3, 0x17);
            if (k == key_esc || k == key_ctrl_c) break;
            if (k == "t") {
                // A wait with a deadline that passes.
                auto got = con.read_key(s, Clock::now() + std::chrono::milliseconds(30));
                put_row(s, got.empty() ? "timed out" : "key " + hex(got), 4, 0x17);
            }
            if (k == "b") con.beep();
            if (k == "k") std::abort();
            if (k == "h") s.cursor_visible = !s.cursor_visible;
            if (k == "f") // fill the list area, rows 6 to 23
                for (int r = 6; r <= 23; ++r)
                    put_row(s, "line " + std::to_string(r) + std::string(70, '.'), r, 0x17);
            if (k == "s" || k == "S") { // scroll it as a list window does
                scroll_rows(s, 6, 23, k == "s", 1, 0x17);
                int r = k == "s" ? 23 : 6;
                put_row(s, "new " + std::to_string(n) + std::string(70, '-'), r, 0x1F);
            }
        }
    } catch (const ProgramExit& e) {
        con.release_screen();
        con.message_line("exit signal " + e.detail);
        con.sync_marker('E');
        return 3;
    }
    con.release_screen();
    std::string list = "keys:";
    for (const auto& k : keys) list += " " + hex(k);
    con.message_line(list);
    con.sync_marker('E');
    return 0;
}
