// The list window as a pure model: which row each list line stands on, where the window must
// begin for a patch to keep its row, and where a record went after its group was ordered.
// Reads the library's group starts and patch index only; draws nothing and changes nothing.
#pragma once

#include <optional>
#include <vector>

#include "library/library.hpp"

namespace browser {

// One line of the list window: a patch line (position > 0), or the heading of `group` that
// stands before the group's first patch (position 0).
struct ListLine {
    int row;
    int group;
    int position;
};

// The lines from `row` to `last_row` when list position `position` of group `group` comes
// first: a heading goes before every later group's first patch, and before `position` itself
// when it opens the group after `group`. Stops at the end of the list.
std::vector<ListLine> list_lines(const library::Library& lib, int row, int last_row, int position,
                                 int group);

// The row list position p stands on in the window whose first row `first_row` shows position
// `top` (of group `top_group`), or nothing when p is above the window or below `last_row`.
std::optional<int> row_of_position(const library::Library& lib, int first_row, int last_row,
                                   int top, int top_group, int p);

// Where the window begins: its first position and the group named in the title bar.
struct WindowTop {
    int position;
    int group;
};

// The window top that keeps position p (of group `group`) on `row`: walking the lines upward to
// `first_row`. Nothing when too few lines precede p, or when a heading would fall on the first
// row, which must show a patch.
std::optional<WindowTop> window_top(const library::Library& lib, int first_row, int row, int p,
                                    int group);

// The window top after `count` lines scroll off the top, and how many lines went: a heading
// left on top goes with the patch line above it.
struct Scrolled {
    WindowTop top;
    int removed;
};
Scrolled scroll_off(const library::Library& lib, WindowTop top, int count);

// The list position of `record` within group g, or nothing when the group does not hold it.
std::optional<int> position_in_group(const library::Library& lib, int g, int record);

} // namespace browser
