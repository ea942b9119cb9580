/*
 * Rebuilds from the library data what the list window ought to show and compares it with the
 * simulated screen, characters and colours alike. window_fault flattens the groups into one list
 * of lines, finds the line that patches_above points at, then walks list and window rows in step
 * and returns at the first mismatch. redraw_fault needs no such model: it takes the present screen
 * as the reference, redraws and compares. Both return an empty string when nothing differs.
 */
#include "window_check.hpp"

#include <sstream>
#include <vector>

#include "browser/browser.hpp"
#include "browser_world.hpp"
#include "library/library.hpp"

namespace browser_test {

namespace {

struct Line {
    bool heading;
    int group;
    int position; // patch lines only
};

// The long virtual list: each group's heading line, then its patch lines.
std::vector<Line> list_lines(const shell::World& w) {
    std::vector<Line> lines;
    for (int g = 1; g <= w.lib.group_count; ++g) {
        lines.push_back({true, g, 0});
        // A group ends where the next one starts, so group_start needs an entry at group_count + 1
        // for the last group.
        for (int p = w.lib.group_start[g]; p < w.lib.group_start[g + 1]; ++p)
            lines.push_back({false, g, p});
    }
    return lines;
}

std::string attrs_of(const platform::Screen& s, int row) {
    std::string a;
    // One character per cell, so a row's colours can be compared as a string; rows count from 1
    // but cells from 0.
    for (const auto& c : s.cells[row - 1]) a += static_cast<char>(c.attr);
    return a;
}

} // namespace

std::string window_fault(shell::World& w) {
    const browser::Browser& br = w.br;
    const auto& lib = w.lib;
    const int first = br.geo.first_list_row, last = br.geo.last_list_row;
    const std::uint8_t normal = w.scheme.normal_attr;
    const std::uint8_t high = platform::make_attr(w.scheme.highlight_fg, w.scheme.highlight_bg);
    const std::uint8_t head = platform::make_attr(w.scheme.heading_fg, w.scheme.highlight_bg);
    std::ostringstream why;

    // The range checks come first because the values index group_start and the list further down.
    if (br.current_group < 1 || br.current_group > lib.group_count) return "current_group range";
    if (br.current_patch < lib.group_start[br.current_group] ||
        br.current_patch >= lib.group_start[br.current_group + 1])
        return "current_patch outside current_group";
    if (br.current_row < first || br.current_row > last) return "current_row outside window";
    // Below patch_count there is a patch at patches_above + 1, which is what ends the unbounded
    // search below.
    if (br.patches_above < 0 || br.patches_above >= lib.patch_count) return "patches_above range";

    const std::vector<Line> lines = list_lines(w);
    // Headings are skipped, so the top row is a patch line: with patches_above 0 the search stops
    // at index 1, past the first group's heading.
    std::size_t at = 0;
    while (lines[at].heading || lines[at].position != br.patches_above + 1) ++at;
    if (lines[at].group != br.top_group) return "top_group is not the first row's group";
    if (row_of(w.screen, 3).substr(1, 6) != lib.group_names[br.top_group])
        return "title bar does not name top_group";

    for (int row = first; row <= last; ++row, ++at) {
        std::string text(80, ' '), attrs(80, static_cast<char>(normal));
        // Rows past the end of the list are expected blank in the normal colour.
        if (at < lines.size()) {
            const Line& l = lines[at];
            if (lib.group_needs_sort[l.group] != 0) {
                why << "group " << l.group << " shown while marked for ordering";
                return why.str();
            }
            if (l.heading) {
                std::string h = library::right_trim(lib.group_names[l.group]) + ":";
                text.replace(0, h.size(), h);
                // The heading colour covers just the name and its colon; the rest of the row stays
                // normal.
                attrs.replace(0, h.size(), h.size(), static_cast<char>(head));
            } else {
                text = library::patch_row_text(lib, w.res.wave_names, l.position);
                if (l.position == br.current_patch) {
                    if (row != br.current_row) return "current patch not on current_row";
                    if (text != br.current_row_text) return "current_row_text is stale";
                    attrs.assign(80, static_cast<char>(high));
                }
            }
        }
        if (row_of(w.screen, row) != text || attrs_of(w.screen, row) != attrs) {
            why << "list row " << row << " shows '" << row_of(w.screen, row) << "' expected '"
                << text << "'";
            return why.str();
        }
    }

    // The group box highlights exactly the current group.
    for (int g = 1; g <= lib.group_count; ++g) {
        // Eleven groups to a box row, seven columns apart: group 11 is at column 73 of the first
        // row, group 12 at column 3 of the second.
        int row = br.geo.group_box_row + (g + 10) / 11, col = 3 + 7 * ((g - 1) % 11);
        bool lit = w.screen.cells[row - 1][col - 1].attr == high;
        if (lit != (g == br.current_group)) {
            why << "group box cell of group " << g << (lit ? " lit" : " not lit");
            return why.str();
        }
    }
    return {};
}

std::string redraw_fault(shell::World& w) {
    const platform::Screen before = w.screen;
    const browser::Browser br_before = w.br;
    const auto index_before = w.lib.patch_index;
    browser::redraw_window(cx(w));
    std::string fault;
    for (int row = 1; row <= 25 && fault.empty(); ++row)
        if (w.screen.cells[row - 1] != before.cells[row - 1])
            fault = "redraw changes row " + std::to_string(row);
    if (fault.empty() && w.lib.patch_index != index_before) fault = "redraw re-orders a group";
    // Put back whether or not a fault was found, so a test can go on from the same state.
    w.screen = before;
    w.br = br_before;
    return fault;
}

} // namespace browser_test
