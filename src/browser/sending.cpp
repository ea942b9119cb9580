// Enter: the highlighted patch to the destination slot, and its outcome in the status field.
#include <array>
#include <cstdint>

#include "browser/browser.hpp"
#include "browser/internal.hpp"
#include "library/library.hpp"
#include "midi/send.hpp"
#include "platform/exits.hpp"

namespace browser {

using namespace detail;

namespace {

// A failure blinks until the status timer prints it steady. On black rather than bar_fg, which
// is black in every scheme but W: there bar_fg is the highlight colour itself, and the text
// would not show.
void failure_colours(const View& c) {
    platform::set_colours(c.screen, c.scheme.highlight_fg + 16, 0);
}

void show_status(const View& c) {
    platform::locate(c.screen, status_row, status_col);
    platform::print(c.screen, c.br.send_status);
}

} // namespace

void send_current(const View& c, midi::Link& link, platform::Console* console) {
    library::Library& lib = c.lib;
    Browser& br = c.br;
    // An empty library has nothing to send.
    if (lib.patch_count <= 0) return;
    if (br.current_patch < 1 || br.current_patch >= static_cast<int>(lib.patch_index.size()))
        platform::general_error();
    const int r = lib.patch_index[static_cast<std::size_t>(br.current_patch)];
    if (r < 1 || r > lib.patch_count || r >= static_cast<int>(lib.sent_slot.size()))
        platform::general_error();

    library::PatchRecord data{};
    if (!library::read_record(lib, r, data)) platform::general_error();

    const int slot = br.dest_slot;
    if (slot < 0 || slot >= midi::k1::slot_count || !midi::k1::valid_channel(link.channel))
        platform::general_error();

    if (const auto refused = midi::refusal(data)) {
        br.send_status = refused->status;
        failure_colours(c);
        br.status_timer_on = true;
        show_status(c);
        return;
    }

    br.status_timer_on = false;
    platform::locate(c.screen, status_row, status_col);
    failure_colours(c);
    platform::print(c.screen, "Sending....");
    if (console) console->present(c.screen);

    const midi::SendOutcome outcome =
        midi::send_patch(link, data, slot, midi::ProgramChanges::around);
    br.send_status = outcome.status;
    if (outcome.written) {
        // A slot holds one patch: whichever patch was marked with it is no longer in it.
        const auto mark = static_cast<std::uint8_t>(slot + 1);
        for (std::uint8_t& m : lib.sent_slot)
            if (m == mark) m = 0;
        lib.sent_slot[static_cast<std::size_t>(r)] = mark;
        // On the bar's colour rather than black: in the white scheme normal_fg is black.
        platform::set_colours(c.screen, c.scheme.normal_fg, c.scheme.bar_fg);
    } else {
        failure_colours(c);
        br.status_timer_on = true;
    }
    show_status(c);
}

} // namespace browser
