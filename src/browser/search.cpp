// The name search behind Tab.
#include <array>
#include <cstddef>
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
constexpr unsigned char fold_pairs[][2] = {
    {0x84, 0x8E}, // a umlaut
    {0x94, 0x99}, // o umlaut
    {0x81, 0x9A}, // u umlaut
    {0x82, 0x90}, // e acute
    {0xA4, 0xA5}, // n tilde
    {0x86, 0x8F}, // a ring
    {0x87, 0x80}, // c cedilla
};

// Every byte's fold, built once from the rule above: a search looks each name byte up here
// instead of walking the pairs.
constexpr std::array<unsigned char, 256> fold_of = [] {
    std::array<unsigned char, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b) t[b] = static_cast<unsigned char>(b);
    for (std::size_t b = 'a'; b <= 'z'; ++b) t[b] = static_cast<unsigned char>(b - 'a' + 'A');
    for (const auto& pair : fold_pairs) t[pair[0]] = pair[1];
    return t;
}();

unsigned char fold(char c) {
    return fold_of[static_cast<unsigned char>(c)];
}

// Whether the name, folded, holds `folded` (already folded and not empty). Compared in place
// through the table: a search over every name copies none of them.
bool holds_folded(std::string_view name, std::string_view folded) {
    if (folded.size() > name.size()) return false;
    const auto first = static_cast<unsigned char>(folded[0]);
    const std::size_t last_start = name.size() - folded.size();
    for (std::size_t s = 0; s <= last_start; ++s) {
        if (fold(name[s]) != first) continue;
        std::size_t k = 1;
        while (k < folded.size() && fold(name[s + k]) == static_cast<unsigned char>(folded[k])) ++k;
        if (k == folded.size()) return true;
    }
    return false;
}

std::string_view name_of_record(const Context& c, int record) {
    const std::string& block = c.lib.column_block;
    const std::size_t at = static_cast<std::size_t>(record - 1) * name_width;
    if (record < 1 || at + name_width > block.size()) return {};
    return std::string_view(block).substr(at, name_width);
}

} // namespace

std::string case_fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(fold(c));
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

    // From the patch after the highlighted one round to the one before it.
    const auto first_hit = [&](int from, int to) {
        for (int p = from; p <= to; ++p)
            if (holds_folded(name_of_record(c, record_at(c, p)), search_pattern)) return p;
        return 0;
    };
    int hit = first_hit(br.current_patch + 1, m);
    if (hit == 0) hit = first_hit(1, br.current_patch - 1);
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
