// Enter: the highlighted patch to the destination slot, and its outcome in the status field.
#include <cstdint>

#include "browser/audition.hpp"
#include "browser/browser.hpp"
#include "browser/internal.hpp"
#include "browser/send_steps.hpp"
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

} // namespace

namespace detail {

std::optional<library::PatchRecord> record_to_send(const View& c) {
    library::Library& lib = c.lib;
    Browser& br = c.br;
    // An empty library has nothing to send.
    if (lib.patch_count <= 0) return std::nullopt;
    if (br.current_patch < 1 || br.current_patch >= static_cast<int>(lib.patch_index.size()))
        platform::general_error();
    const int r = lib.patch_index[static_cast<std::size_t>(br.current_patch)];
    if (r < 1 || r > lib.patch_count || r >= static_cast<int>(lib.sent_slot.size()))
        platform::general_error();

    library::PatchRecord data{};
    const bool read = library::read_record(lib, r, data);
    // Looked at after the read, so that a change made before it or while it ran is seen; a
    // file cut shorter cannot be read either.
    if (library::changed_on_disk(lib)) {
        show_outcome(c, midi::status_lib_changed, false);
        return std::nullopt;
    }
    if (!read) platform::general_error();
    if (const auto refused = midi::refusal(data)) {
        show_outcome(c, refused->status, false);
        return std::nullopt;
    }
    return data;
}

void show_sending(const View& c, platform::Console* console) {
    c.br.status_timer_on = false;
    platform::locate(c.screen, status_row, status_col);
    failure_colours(c);
    platform::print(c.screen, "Sending....");
    if (console) console->present(c.screen);
}

void show_outcome(const View& c, const std::string& text, bool success) {
    Browser& br = c.br;
    br.send_status = text;
    if (success) {
        // On the bar's colour rather than black: in the white scheme normal_fg is black.
        platform::set_colours(c.screen, c.scheme.normal_fg, c.scheme.bar_fg);
    } else {
        failure_colours(c);
        br.status_timer_on = true;
    }
    platform::locate(c.screen, status_row, status_col);
    platform::print(c.screen, br.send_status);
}

} // namespace detail

void send_current(const View& c, midi::Link& link, platform::Console* console, Audition& audition) {
    library::Library& lib = c.lib;
    const auto data = record_to_send(c);
    if (!data) return;
    const int r = lib.patch_index[static_cast<std::size_t>(c.br.current_patch)];

    const int slot = c.br.dest_slot;
    if (slot < 0 || slot >= midi::k1::slot_count || !midi::k1::valid_channel(link.channel))
        platform::general_error();

    show_sending(c, console);
    const auto sent = send_keeping(c, link, audition, *data, slot);
    if (!sent) return;
    const midi::SendOutcome& outcome = *sent;
    if (outcome.written) {
        // A slot holds one patch: whichever patch was marked with it is no longer in it.
        const auto mark = static_cast<std::uint8_t>(slot + 1);
        for (std::uint8_t& m : lib.sent_slot)
            if (m == mark) m = 0;
        lib.sent_slot[static_cast<std::size_t>(r)] = mark;
    }
    show_outcome(c, outcome.status, outcome.written);
}

} // namespace browser
