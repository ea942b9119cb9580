// Helpers shared by the browser's own files: the derived attributes, group names padded to their
// cell, and the fixed positions of the screen. Not for use outside the browser.
#pragma once

#include <cstdint>
#include <string>

#include "browser/browser.hpp"

namespace browser::detail {

// Fixed positions of the browser screen.
constexpr int slot_row = 1, slot_col = 11;
constexpr int status_row = 25, status_col = 70, status_width = 11;
constexpr int search_row = 25, search_col = 23, search_width = 10;
constexpr int group_name_width = 6;
constexpr int file_field_col = 57, file_field_width = 13;
// The title bar names the window's top group past its first separator.
constexpr int group_title_col = 2;

inline std::uint8_t normal_attr(const View& c) {
    return c.scheme.normal_attr;
}
inline std::uint8_t highlight_attr(const View& c) {
    return platform::make_attr(c.scheme.highlight_fg, c.scheme.highlight_bg);
}
inline std::uint8_t heading_attr(const View& c) {
    return platform::make_attr(c.scheme.heading_fg, c.scheme.highlight_bg);
}
inline void bar_colours(const View& c) {
    platform::set_colours(c.screen, c.scheme.bar_fg, c.scheme.bar_bg);
}
inline void hint_colours(const View& c) {
    platform::set_colours(c.screen, c.scheme.normal_fg, c.scheme.bar_fg);
}
inline void normal_colours(const View& c) {
    platform::set_colours(c.screen, c.scheme.normal_fg, c.scheme.normal_bg);
}
inline void highlight_colours(const View& c) {
    platform::set_colours(c.screen, c.scheme.highlight_fg, c.scheme.highlight_bg);
}

// The text cut or blank-padded to exactly n characters.
inline std::string fit(std::string text, int n) {
    text.resize(static_cast<std::size_t>(n), ' ');
    return text;
}

// Group g's name as it stands in its cell: 6 characters.
inline std::string group_name(const View& c, int g) {
    const auto& names = c.lib.group_names;
    if (g < 0 || g >= static_cast<int>(names.size())) return std::string(group_name_width, ' ');
    return fit(names[static_cast<std::size_t>(g)], group_name_width);
}

inline int group_start(const View& c, int g) {
    return c.lib.group_start[static_cast<std::size_t>(g)];
}
inline int record_at(const View& c, int position) {
    return c.lib.patch_index[static_cast<std::size_t>(position)];
}

// The group holding list position p (1..M).
inline int group_of(const View& c, int p) {
    int g = 1;
    while (g < c.lib.group_count && group_start(c, g + 1) <= p) ++g;
    return g;
}

} // namespace browser::detail
