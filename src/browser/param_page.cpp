// The parameter page's drawing: the lines of the common part and of the sources, laid out in
// blocks that a page break never splits, then one page of them drawn into the grid.
#include "browser/param_page.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/keys.hpp"

namespace browser {

namespace {

using library::Param;
using library::ParamId;
using Cells = std::array<platform::Cell, platform::screen_cols>;

// Row 1 names the patch, row 2 the comparison, row 25 the keys; the parameters go between.
constexpr int first_row = 3, last_row = 24;
constexpr std::size_t lines_per_page = last_row - first_row + 1;

// The common part in two columns of 40, a label at the left and its value ending two columns
// short of the next, so that the two never run together.
constexpr int common_col_width = 40, common_text_width = 38;
// The sources: a label of up to 20 characters (the longest, "pressure>freq switch"), then a
// cell of 15 for each, its text right-aligned after at least one blank.
constexpr int label_width = 20, source_cell_width = 15, source_text_width = 14;

struct Attrs {
    std::uint8_t bar, hint, normal, highlight, heading;
};

Attrs attrs_of(const platform::Scheme& sc) {
    return {platform::make_attr(sc.bar_fg, sc.bar_bg), platform::make_attr(sc.normal_fg, sc.bar_fg),
            sc.normal_attr, platform::make_attr(sc.highlight_fg, sc.highlight_bg),
            platform::make_attr(sc.heading_fg, sc.highlight_bg)};
}

Cells blank_line(std::uint8_t attr) {
    Cells line;
    line.fill(platform::Cell{' ', attr});
    return line;
}

// Writes text from column col, what falls outside columns 1..80 cut off.
void put(Cells& line, int col, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int c = col + static_cast<int>(i);
        if (c >= 1 && c <= platform::screen_cols)
            line[static_cast<std::size_t>(c - 1)] = {static_cast<std::uint8_t>(text[i]), attr};
    }
}
void put_right(Cells& line, int last_col, std::string_view text, std::uint8_t attr) {
    put(line, last_col - static_cast<int>(text.size()) + 1, text, attr);
}

bool is_spare(const Param& p) {
    return p.id == ParamId::common_spare || p.id == ParamId::source_spare;
}

// A value as the page shows it, at most `width` characters: in brackets when it does not sound
// (the name and spare bits never can, and say nothing by it), with "!" when it lies outside the
// K1's range. Spare bits drop the decoder's words ("byte 31: 80" becomes "31:80") to fit a cell.
std::string value_text(const Param& p, std::string body, std::size_t width) {
    if (is_spare(p)) {
        std::string packed;
        for (std::size_t at = 0; at < body.size();) {
            if (body.compare(at, 5, "byte ") == 0) {
                at += 5;
            } else if (body.compare(at, 2, ": ") == 0) {
                packed += ':', at += 2;
            } else if (body.compare(at, 2, ", ") == 0) {
                packed += ' ', at += 2;
            } else {
                packed += body[at++];
            }
        }
        body = packed;
    }
    const bool brackets = !p.sounds && p.id != ParamId::name && !is_spare(p);
    const std::string mark = p.in_range ? "" : "!";
    const std::size_t room = width - (brackets ? 2 : 0) - mark.size();
    if (body.size() > room) body.resize(room);
    body += mark;
    return brackets ? "(" + body + ")" : body;
}

bool differs(const ParamPage& page, ParamId id, int source) {
    if (page.against == nullptr) return false;
    return std::any_of(
        page.against->changes.begin(), page.against->changes.end(),
        [&](const library::ParamChange& ch) { return ch.id == id && ch.source == source; });
}

struct Block {
    std::vector<Cells> lines;
    bool sources = false; // under the sources' heading
};

Block common_block(const ParamPage& page, const Attrs& a) {
    std::vector<const Param*> common;
    for (const Param& p : page.params)
        if (p.source == 0) common.push_back(&p);
    // Down the left column first, so that what belongs together (vibrato, auto-bend) stays so.
    const std::size_t rows = (common.size() + 1) / 2;
    Block b;
    for (std::size_t r = 0; r < rows; ++r) {
        Cells line = blank_line(a.normal);
        for (std::size_t column = 0; column < 2; ++column) {
            const std::size_t i = column * rows + r;
            if (i >= common.size()) break;
            const Param& p = *common[i];
            const std::uint8_t attr = differs(page, p.id, 0) ? a.highlight : a.normal;
            const int col = 1 + static_cast<int>(column) * common_col_width;
            const std::size_t room = common_text_width - p.name.size() - 1;
            put(line, col, std::string(common_text_width, ' '), attr);
            put(line, col, p.name, attr);
            const std::string shown = p.id == ParamId::name ? std::string(page.name) : p.shown;
            put_right(line, col + common_text_width - 1, value_text(p, shown, room), attr);
        }
        b.lines.push_back(line);
    }
    return b;
}

int source_cell_end(int source) {
    return label_width + source * source_cell_width;
}

Cells sources_heading(const ParamPage& page, const Attrs& a) {
    Cells line = blank_line(a.normal);
    for (int s = 1; s <= library::single::source_count; ++s) {
        std::string text = library::part_name(s);
        // The mute sounds whenever the mode uses the source.
        if (const Param* mute = library::find_param(page.params, ParamId::mute, s)) {
            if (!mute->sounds)
                text += " unused";
            else if (mute->raw != 0)
                text += " muted";
        }
        put_right(line, source_cell_end(s), text, a.heading);
    }
    return line;
}

// One row of the sources; the wave takes two, its number and then its name.
enum class Part { whole, wave_number, wave_name };
struct SourceRow {
    ParamId id;
    Part part = Part::whole;
};

constexpr SourceRow pitch_rows[] = {
    {ParamId::mute},           {ParamId::wave, Part::wave_number}, {ParamId::wave, Part::wave_name},
    {ParamId::key_track},      {ParamId::coarse_or_key},           {ParamId::fine_tune},
    {ParamId::vibrato_switch}, {ParamId::pressure_freq_switch},    {ParamId::ks_freq},
    {ParamId::velocity_curve},
};
constexpr SourceRow envelope_rows[] = {
    {ParamId::level},          {ParamId::delay},          {ParamId::attack},
    {ParamId::decay},          {ParamId::sustain},        {ParamId::release},
    {ParamId::velocity_level}, {ParamId::pressure_level}, {ParamId::ks_level},
    {ParamId::velocity_time},  {ParamId::ks_time},        {ParamId::source_spare},
};

// The decoder shows a wave as its number, a blank and its name.
std::string wave_part(const std::string& shown, Part part) {
    const std::size_t blank = shown.find(' ');
    if (part == Part::wave_number) return shown.substr(0, blank);
    return blank == std::string::npos ? std::string() : shown.substr(blank + 1);
}

// The label of a row: the parameter's name, but for the byte after key track, which is a coarse
// tune or a fixed key by each source's key track.
std::string row_label(const std::array<const Param*, 4>& cells, const SourceRow& row) {
    if (row.part == Part::wave_name) return "";
    std::string label;
    for (const Param* p : cells) {
        if (p == nullptr) continue;
        if (label.empty())
            label = p->name;
        else if (label != p->name)
            return "coarse/fixed key";
    }
    return label;
}

Block source_block(const ParamPage& page, const Attrs& a, std::span<const SourceRow> rows) {
    Block b;
    b.sources = true;
    for (const SourceRow& row : rows) {
        std::array<const Param*, 4> cells{};
        bool any = false, any_differs = false;
        for (int s = 1; s <= library::single::source_count; ++s) {
            const Param* p = library::find_param(page.params, row.id, s);
            cells[static_cast<std::size_t>(s - 1)] = p;
            any = any || p != nullptr;
            any_differs = any_differs || differs(page, row.id, s);
        }
        // Spare bits have a row only when some source has them.
        if (!any) continue;
        Cells line = blank_line(a.normal);
        put(line, 1, row_label(cells, row), any_differs ? a.highlight : a.normal);
        for (int s = 1; s <= library::single::source_count; ++s) {
            const Param* p = cells[static_cast<std::size_t>(s - 1)];
            if (p == nullptr) continue;
            const std::string body =
                row.part == Part::whole ? p->shown : wave_part(p->shown, row.part);
            put_right(line, source_cell_end(s), value_text(*p, body, source_text_width),
                      differs(page, row.id, s) ? a.highlight : a.normal);
        }
        b.lines.push_back(line);
    }
    return b;
}

// The blocks laid onto pages: a block goes to the next page when it does not fit on this one,
// and a page of sources opens with their heading.
std::vector<std::vector<Cells>> page_lines(const ParamPage& page, const Attrs& a) {
    const Block blocks[] = {common_block(page, a), source_block(page, a, pitch_rows),
                            source_block(page, a, envelope_rows)};
    const Cells heading = sources_heading(page, a);
    std::vector<std::vector<Cells>> pages(1);
    bool heading_on_page = false;
    for (const Block& b : blocks) {
        if (b.lines.empty()) continue;
        // The heading, and a blank line above it when something stands before it.
        auto lead = [&] {
            if (!b.sources || heading_on_page) return std::size_t{0};
            return pages.back().empty() ? std::size_t{1} : std::size_t{2};
        };
        if (!pages.back().empty() &&
            pages.back().size() + lead() + b.lines.size() > lines_per_page) {
            pages.emplace_back();
            heading_on_page = false;
        }
        std::vector<Cells>& p = pages.back();
        if (b.sources && !heading_on_page) {
            if (!p.empty()) p.push_back(blank_line(a.normal));
            p.push_back(heading);
            heading_on_page = true;
        }
        for (const Cells& line : b.lines)
            if (p.size() < lines_per_page) p.push_back(line);
    }
    return pages;
}

Cells title_line(const ParamPage& page, const Attrs& a, int number, int count) {
    Cells line = blank_line(a.bar);
    std::string text = " Parameters of " + std::string(page.name);
    if (!page.kind.empty()) text += " (" + std::string(page.kind) + ")";
    put(line, 1, text, a.bar);
    put_right(line, platform::screen_cols - 1,
              "page " + std::to_string(number + 1) + " of " + std::to_string(count), a.bar);
    return line;
}

Cells comparison_line(const ParamPage& page, const Attrs& a) {
    Cells line = blank_line(a.normal);
    if (page.against != nullptr) {
        const std::string marked = " Compared with " + std::string(page.marked_name) + ": ";
        put(line, 1, marked, a.normal);
        put(line, static_cast<int>(marked.size()) + 1, library::summary_text(*page.against),
            a.highlight);
    } else if (page.is_marked) {
        put(line, 1,
            " Marked: the pages of other patches compare with it. F3 here clears the mark.",
            a.normal);
    } else {
        put(line, 1, " F3 marks a patch: the pages of other patches then compare with it.",
            a.normal);
    }
    return line;
}

Cells keys_line(const Attrs& a, int number, int count) {
    Cells line = blank_line(a.hint);
    std::string paging = "            ";
    if (number + 1 < count)
        paging = " PgDn page " + std::to_string(number + 2);
    else if (number > 0)
        paging = " PgUp page " + std::to_string(number);
    const std::string bar(1, platform::box_bar);
    put(line, 1,
        paging + " " + bar + " ( ) does not sound " + bar + " ! outside the K1's range " + bar +
            " other keys return",
        a.hint);
    return line;
}

} // namespace

int param_page_count(const ParamPage& page) {
    return static_cast<int>(page_lines(page, attrs_of(platform::Scheme{})).size());
}

void draw_param_page(platform::Screen& s, const platform::Scheme& scheme, const ParamPage& page,
                     int number) {
    const Attrs a = attrs_of(scheme);
    const auto pages = page_lines(page, a);
    const int count = static_cast<int>(pages.size());
    number = std::clamp(number, 0, count - 1);
    std::vector<Cells> rows;
    rows.push_back(title_line(page, a, number, count));
    rows.push_back(comparison_line(page, a));
    rows.insert(rows.end(), pages[static_cast<std::size_t>(number)].begin(),
                pages[static_cast<std::size_t>(number)].end());
    while (rows.size() < std::size_t{platform::screen_rows - 1})
        rows.push_back(blank_line(a.normal));
    rows.push_back(keys_line(a, number, count));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        s.cells[r] = rows[r];
        s.dirty[r] = true;
    }
    s.cursor_visible = false;
}

} // namespace browser
