#include <algorithm>
#include <chrono>
#include <optional>

#include "browser/browser.hpp"
#include "platform/exits.hpp"
#include "platform/keys.hpp"

namespace browser {

namespace {

// The status timer's period: a failure text blinks this long before it is printed steady.
constexpr auto status_period = std::chrono::seconds(2);

bool is_printable(const std::string& key) {
    return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32;
}

void clear_field(platform::Screen& s, std::string& text, int row, int col, int max_len,
                 bool& field_touched) {
    field_touched = true;
    text.clear();
    platform::locate(s, row, col);
    platform::print(s, std::string(static_cast<std::size_t>(std::max(max_len, 0)), ' '));
    platform::locate(s, row, col);
}

} // namespace

void edit_line(platform::Screen& s, platform::Console& console, bool status_timer_on,
               LineEntry& entry, std::string& text, int max_len, int fg, int bg,
               std::span<const std::string> bound_function_keys) {
    std::string& last_key = entry.last_key;
    int& row = entry.row;
    int& col = entry.col;
    bool& field_touched = entry.field_touched;
    // The period is counted afresh from every call, so a failure text turns steady two seconds
    // after the key loop last started waiting, whatever was typed in between.
    const auto deadline = platform::Clock::now() + status_period;
    platform::set_colours(s, fg, bg);
    if (!last_key.empty()) {
        platform::locate(s, row, col + static_cast<int>(text.size()));
    } else {
        row = s.row;
        col = s.col;
        field_touched = false;
        if (static_cast<int>(text.size()) > max_len) text.resize(std::max(max_len, 0));
        platform::print(s, text);
    }
    s.cursor_visible = true;

    for (;;) {
        std::optional<platform::Clock::time_point> wait_until;
        if (status_timer_on) wait_until = deadline;
        std::string key = console.read_key(s, wait_until);
        if (key.empty()) {
            // Only a wait with a deadline can end without a key.
            last_key = platform::timer_tick;
            break;
        }
        // A function key the screen has no use for is as if never pressed.
        if (platform::is_function_key(key) &&
            std::find(bound_function_keys.begin(), bound_function_keys.end(), key) ==
                bound_function_keys.end())
            continue;
        last_key = key;
        if (key == platform::key_ctrl_c) {
            s.cursor_visible = false;
            platform::normal_exit();
        }
        if (is_printable(key)) {
            if (!field_touched) {
                col = s.col - static_cast<int>(text.size());
                clear_field(s, text, row, col, max_len, field_touched);
            }
            if (static_cast<int>(text.size()) < max_len) {
                text += key;
                platform::print(s, key);
            } else {
                console.beep();
            }
        } else if (key == platform::key_backspace) {
            if (!text.empty()) {
                text.pop_back();
                field_touched = true;
                platform::locate(s, s.row, s.col - 1);
                const int back_row = s.row, back_col = s.col;
                platform::print(s, " ");
                platform::locate(s, back_row, back_col);
            }
        } else if (key == platform::key_del) {
            clear_field(s, text, row, col, max_len, field_touched);
        } else {
            // Keypad plus and minus arrive as their own extended keys and end the entry here
            // like every other key that does not edit.
            break;
        }
    }
    platform::locate(s, row, col);
    s.cursor_visible = false;
}

} // namespace browser
