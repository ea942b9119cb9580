/*
 * Plays a note without blocking, by keeping the time its next message falls due: on_at for the
 * note-on, then off_at for the note-off, at most one of them set. start_test_note books the
 * note-on, sound_due sends what is due and moves on to off_at, and silence ends the note early.
 * NoteTimedKeys::read_key keeps it going by waking at those times.
 */
#include "browser/test_note.hpp"

#include <algorithm>

#include "midi/k1_messages.hpp"
#include "midi/send.hpp"

namespace browser {

void start_test_note(TestNote& n, midi::Link& link) {
    silence(n, link);
    n.channel = link.channel;
    // With a program change 50 ms ago the note waits another 130 ms; after 180 ms it sounds at
    // once.
    n.on_at = std::max(platform::Clock::now(), n.program_changed + note_after_program_change);
    sound_due(n, link, platform::Clock::now());
}

void after_program_change(TestNote& n, midi::Link& link) {
    n.program_changed = midi::wire_free(link);
    if (n.with_every_send) start_test_note(n, link);
}

void sound_due(TestNote& n, midi::Link& link, platform::Clock::time_point now) {
    if (n.on_at && *n.on_at <= now) {
        n.on_at.reset();
        n.off_at = midi::play(link, midi::k1::note_on(n.key, test_note_velocity, n.channel)) +
                   test_note_length;
    }
    if (n.off_at && *n.off_at <= now) {
        n.off_at.reset();
        midi::play(link, midi::k1::note_off(n.key, n.channel));
    }
}

std::optional<platform::Clock::time_point> next_due(const TestNote& n) {
    return n.on_at ? n.on_at : n.off_at;
}

void silence(TestNote& n, midi::Link& link) {
    n.on_at.reset();
    if (!n.off_at) return;
    // Forgotten first: a note-off that cannot be sent is not tried again and again.
    n.off_at.reset();
    midi::play(link, midi::k1::note_off(n.key, n.channel));
}

std::string NoteTimedKeys::read_key(platform::Screen& s,
                                    std::optional<platform::Clock::time_point> deadline) {
    for (;;) {
        const auto due = next_due(note_);
        // A caller's deadline that comes first, or at the same moment, wins.
        if (!due || (deadline && *deadline <= *due)) return keys_.read_key(s, deadline);
        std::string key = keys_.read_key(s, *due);
        if (!key.empty()) return key;
        sound_due(note_, link_, platform::Clock::now());
    }
}

} // namespace browser
