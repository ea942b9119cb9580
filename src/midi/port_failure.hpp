// The MIDI port's failure: the interface does not acknowledge, cannot take bytes, or cannot be
// opened. Thrown by the port driver; the program shell and corvane-lib each report it their way.
#pragma once

#include <string>
#include <utility>

namespace midi {

struct PortFailure {
    std::string reason; // why the port failed, naming it; may be empty
};

[[noreturn]] inline void port_failure(std::string reason) {
    throw PortFailure{std::move(reason)};
}

} // namespace midi
