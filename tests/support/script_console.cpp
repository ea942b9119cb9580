/*
 * Answers a key wait with the front of the script, counting the wait first, so one that finds the
 * script empty still counts.
 */
#include "support/script_console.hpp"

#include <gtest/gtest.h>

namespace testing_support {

std::string ScriptConsole::read_key(platform::Screen&, std::optional<platform::Clock::time_point> deadline) {
    ++waits;
    if (deadline) ++timed_waits;
    if (keys_.empty()) throw ScriptEnded{};
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    if (k.empty() && !deadline) {
        ADD_FAILURE() << "a timeout was scripted but the wait had no deadline";
        // ADD_FAILURE only records the failure and returns, so this throw is what leaves the key
        // loop.
        throw ScriptEnded{};
    }
    return k;
}

} // namespace testing_support
