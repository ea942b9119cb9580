// F2 and F3: the parameter page of the highlighted patch, and the mark it compares against.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/internal.hpp"
#include "browser/param_page.hpp"
#include "browser/send_steps.hpp"
#include "library/library.hpp"
#include "library/patch_kind.hpp"
#include "library/wave_names.hpp"
#include "midi/answers.hpp"
#include "platform/exits.hpp"
#include "platform/files.hpp"
#include "platform/keys.hpp"

namespace browser {

using namespace detail;

namespace {

using Record = library::PatchRecord;

const std::string status_marked = "Marked     ", status_unmarked = "Mark Off   ";

std::string name_of(const Record& data) {
    return library::right_trim(
        std::string_view(reinterpret_cast<const char*>(data.data()), library::single::name_length));
}

// The page until a key other than PgUp and PgDn, which is not acted on; then the screen as it
// was before the page.
void run_page(const Context& c, const ParamPage& page) {
    const platform::Screen before = c.screen;
    const int count = param_page_count(page);
    int number = 0;
    for (;;) {
        draw_param_page(c.screen, c.scheme, page, number);
        const std::string key = c.console->read_key(c.screen, std::nullopt);
        if (key == platform::key_ctrl_c) platform::normal_exit();
        if (key != platform::key_pgdn && key != platform::key_pgup) break;
        number = std::clamp(number + (key == platform::key_pgdn ? 1 : -1), 0, count - 1);
    }
    c.screen = before;
    c.screen.dirty.fill(true);
}

} // namespace

void show_params(const Context& c) {
    if (library_is_empty(c) || c.console == nullptr) return;
    const int r = record_at(c, c.br.current_patch);
    const int m = c.br.marked_record;
    Record data{}, marked{};
    const bool read =
        library::read_record(c.lib, r, data) && (m == 0 || library::read_record(c.lib, m, marked));
    // Looked at after the reads, so that a change made before them or while they ran is seen.
    if (library::changed_on_disk(c.lib)) return show_outcome(c, midi::status_lib_changed, false);
    if (!read) platform::general_error();

    const auto waves = library::wave_names_from_table(c.wave_names, library::wave_name_width);
    const auto params = library::decode_single(data, waves);
    const std::string name = name_of(data), marked_name = name_of(marked);
    const std::string_view kind = library::kind_name(library::patch_kind(data));
    ParamPage page{.params = params, .name = name, .kind = kind, .is_marked = m == r};
    std::vector<library::Param> marked_params;
    library::Comparison comparison;
    if (m != 0 && m != r) {
        marked_params = library::decode_single(marked, waves);
        comparison = library::compare_params(marked_params, params);
        page.against = &comparison;
        page.marked_name = marked_name;
    }
    run_page(c, page);
}

void mark_patch(const View& c) {
    if (library_is_empty(c)) return;
    Browser& br = c.br;
    const int r = record_at(c, br.current_patch);
    br.marked_record = br.marked_record == r ? 0 : r;
    // Said steady in the status field, where a send's outcome stood.
    br.status_timer_on = false;
    hint_colours(c);
    platform::locate(c.screen, status_row, status_col);
    platform::print(c.screen, br.marked_record != 0 ? status_marked : status_unmarked);
}

} // namespace browser
