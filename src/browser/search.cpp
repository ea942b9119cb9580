// The name search behind Tab.
#include <optional>
#include <string>
#include <string_view>

#include "browser/browser.hpp"
#include "browser/internal.hpp"
#include "browser/list_window.hpp"
#include "library/library.hpp"

namespace browser {

using namespace detail;

namespace {

constexpr int name_width = library::column_width[0];

// The code page 437 letters with a capital of their own, beside A to Z.
constexpr unsigned char fold_table[][2] = {
    {0x84, 0x8E}, // a umlaut
    {0x94, 0x99}, // o umlaut
    {0x81, 0x9A}, // u umlaut
    {0x82, 0x90}, // e acute
    {0xA4, 0xA5}, // n tilde
    {0x86, 0x8F}, // a ring
    {0x87, 0x80}, // c cedilla
};

std::string_view name_of_record(const Context& c, int record) {
    const std::string& block = c.lib.column_block;
    const std::size_t at = static_cast<std::size_t>(record - 1) * name_width;
    if (record < 1 || at + name_width > block.size()) return {};
    return std::string_view(block).substr(at, name_width);
}

} // namespace

std::string case_fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 'a' && b <= 'z') {
            c = static_cast<char>(b - 'a' + 'A');
            continue;
        }
        for (const auto& pair : fold_table) {
            if (b == pair[0]) {
                c = static_cast<char>(pair[1]);
                break;
            }
        }
    }
    return out;
}

void find_text(const Context& c) {
    Browser& br = c.br;
    library::Library& lib = c.lib;
    if (library_is_empty(c)) {
        // Nothing can match in an empty list.
        c.console->beep();
        return;
    }
    if (br.search_text.empty()) return;
    const std::string search_pattern = case_fold(br.search_text);
    const int m = lib.patch_count;

    int hit = 0;
    for (int i = 1; i < m && hit == 0; ++i) {
        // From the patch after the highlighted one round to the one before it.
        const int p = (br.current_patch - 1 + i) % m + 1;
        if (case_fold(name_of_record(c, record_at(c, p))).find(search_pattern) != std::string::npos)
            hit = p;
    }
    if (hit == 0) {
        c.console->beep();
        return;
    }

    int p = hit;
    const int g = group_of(c, p);
    br.current_group = g;
    if (lib.group_needs_sort[static_cast<std::size_t>(g)] != 0) {
        // The group is ordered before it is shown; the matched record is what ends highlighted.
        const int record = record_at(c, p);
        library::sort_group(lib, g);
        p = position_in_group(lib, g, record).value_or(p);
    }

    const std::optional<int> row = row_of_position(lib, br.geo.first_list_row, br.geo.last_list_row,
                                                   br.patches_above + 1, br.top_group, p);
    if (row) {
        platform::put_row(c.screen, br.current_row_text, br.current_row, normal_attr(c));
        br.current_row = *row;
        br.current_patch = p;
        mark_group(c);
        show_current(c);
    } else {
        br.current_patch = p;
        br.current_row = br.geo.first_list_row;
        br.top_group = g;
        br.patches_above = p - 1;
        redraw_window(c);
    }
}

} // namespace browser
