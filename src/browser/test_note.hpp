// The test note, for a K1 without a keyboard of its own (a K1r, a K1m): one key at velocity 100
// for 500 ms on the K1's channel, never sooner after a program change than the K1 needs to
// switch. Owns when the note's messages fall due; sends them through midi/send.hpp, on time
// while the keys are read (NoteTimedKeys). Draws nothing.
#pragma once

#include <chrono>
#include <optional>

#include "midi/link.hpp"
#include "platform/console.hpp"

namespace browser {

using namespace std::chrono_literals;

// Middle C, unless --note says otherwise.
constexpr int default_test_key = 60;
constexpr int test_note_velocity = 100;
constexpr auto test_note_length = 500ms;
// The K1 needs about 150 ms after a program change before it plays the new program (another
// librarian's measure). The wire clock tells when the change left the computer; an interface may
// hold it a little longer, so the note waits 30 ms more.
constexpr auto note_after_program_change = 180ms;

struct TestNote {
    int key = default_test_key;   // --note
    bool with_every_send = false; // --note given: every audition and send plays it too
    int channel = 1;              // of the note due or sounding
    std::optional<platform::Clock::time_point> on_at;  // a note-on due then
    std::optional<platform::Clock::time_point> off_at; // a note sounding, its note-off due then
    platform::Clock::time_point program_changed{};     // the last program change left the wire
};

// F6: the note on the link's channel, as soon as the last program change allows. A note still
// sounding is let go first.
void start_test_note(TestNote& n, midi::Link& link);
// A send's program change has just left (by the link's wire clock): the note counts from it, and
// with --note sounds after it.
void after_program_change(TestNote& n, midi::Link& link);
// Sends what has fallen due by `now`: the note-on, then 500 ms later the note-off.
void sound_due(TestNote& n, midi::Link& link, platform::Clock::time_point now);
// When sound_due next has something to send.
std::optional<platform::Clock::time_point> next_due(const TestNote& n);
// Lets a sounding note go at once and forgets one still due: before anything else goes to the K1,
// and on every way out, so that no note hangs.
void silence(TestNote& n, midi::Link& link);

// The key reader while a test note may be due: reads keys through the console it wraps and, when
// the note's next message falls due before a key comes, sends it and goes on waiting. Every other
// call goes straight through.
class NoteTimedKeys : public platform::Console {
  public:
    NoteTimedKeys(platform::Console& keys, TestNote& note, midi::Link& link)
        : keys_(keys), note_(note), link_(link) {}
    std::string read_key(platform::Screen& s,
                         std::optional<platform::Clock::time_point> deadline) override;
    void present(platform::Screen& s) override { keys_.present(s); }
    void beep() override { keys_.beep(); }
    void message_line(std::string_view bytes) override { keys_.message_line(bytes); }
    void take_screen() override { keys_.take_screen(); }
    void release_screen() override { keys_.release_screen(); }

  private:
    platform::Console& keys_;
    TestNote& note_;
    midi::Link& link_;
};

} // namespace browser
