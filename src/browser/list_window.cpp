/*
 * Turns list positions into rows and back by walking patch by patch, one row for a patch and one
 * more where a heading stands. Downward and upward walks read the same group_start entries, so
 * both place headings alike. No state is kept between calls, so a right answer depends on the
 * group number passed with each position.
 */
#include "browser/list_window.hpp"

namespace browser {

namespace {

// Whether list position p opens the group after g, so that g + 1's heading stands before it.
bool opens_next_group(const library::Library& lib, int g, int p) {
    return g < lib.group_count && lib.group_start[static_cast<std::size_t>(g) + 1] == p;
}

} // namespace

std::vector<ListLine> list_lines(const library::Library& lib, int row, int last_row, int position,
                                 int group) {
    std::vector<ListLine> lines;
    // One heading is tested per position: the loader refuses a library with an empty group.
    while (position <= lib.patch_count && row <= last_row) {
        if (opens_next_group(lib, group, position)) {
            ++group;
            lines.push_back({row, group, 0});
            ++row;
        }
        // The heading may have taken last_row; its first patch is then left out.
        if (row <= last_row) {
            lines.push_back({row, group, position});
            ++row;
        }
        ++position;
    }
    return lines;
}

std::optional<int> row_of_position(const library::Library& lib, int first_row, int last_row,
                                   int top, int top_group, int p) {
    for (const ListLine& line : list_lines(lib, first_row, last_row, top, top_group))
        if (line.position == p) return line.row;
    return std::nullopt;
}

std::optional<WindowTop> window_top(const library::Library& lib, int first_row, int row, int p,
                                    int group) {
    while (row > first_row) {
        --row;
        --p;
        if (p < 1) return std::nullopt;
        if (p < lib.group_start[static_cast<std::size_t>(group)]) {
            --row;
            --group;
        }
    }
    // With p opening its group on first_row + 1, one step up also crosses the heading and ends at
    // first_row - 1.
    if (row < first_row) return std::nullopt;
    return WindowTop{p, group};
}

Scrolled scroll_off(const library::Library& lib, WindowTop top, int count) {
    int removed = 0;
    while (removed < count) {
        ++top.position;
        ++removed;
        // With group 2 starting at 5, a top of 4 and a count of 1 give position 5 and 2 lines
        // removed.
        if (opens_next_group(lib, top.group, top.position)) {
            ++top.group;
            ++removed;
        }
    }
    return {top, removed};
}

std::optional<int> position_in_group(const library::Library& lib, int g, int record) {
    // The last group needs an entry after it too, as its end is read here.
    const int end = lib.group_start[static_cast<std::size_t>(g) + 1];
    for (int p = lib.group_start[static_cast<std::size_t>(g)]; p < end; ++p)
        if (lib.patch_index[static_cast<std::size_t>(p)] == record) return p;
    return std::nullopt;
}

} // namespace browser
