// A console for in-process tests: keys come from a script, beeps and messages are counted, and
// the screen stays the in-memory grid the test reads.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/console.hpp"

namespace testing_support {

class ScriptConsole : public platform::Console {
public:
    // Queues key texts (platform/keys.hpp). An empty text stands for "the deadline passes first":
    // read_key returns "" for it when a deadline was given, and fails the test when none was.
    void push(std::string key) { keys_.push_back(std::move(key)); }
    void push_text(std::string_view text) {
        for (char c : text) keys_.push_back(std::string(1, c));
    }
    bool script_done() const { return keys_.empty(); }

    std::string read_key(platform::Screen& s, std::optional<platform::Clock::time_point> deadline) override;
    void present(platform::Screen&) override { ++presents; }
    void beep() override { ++beeps; }
    void message_line(std::string_view bytes) override { messages.emplace_back(bytes); }
    void take_screen() override { taken = true; }
    void release_screen() override { taken = false; }

    int beeps = 0;
    int presents = 0;
    int waits = 0;
    int timed_waits = 0; // waits that had a deadline (the status timer was on)
    bool taken = false;
    std::vector<std::string> messages;

private:
    std::deque<std::string> keys_;
};

// Thrown when a test's key script runs out, so a test never hangs in a key loop.
struct ScriptEnded {};

} // namespace testing_support
