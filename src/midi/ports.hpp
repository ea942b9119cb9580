// Choosing the back end for a --port text. Nothing is opened here: the port opens itself at the
// first command of the first send.
#pragma once

#include <memory>
#include <string>

#include "midi/port.hpp"

namespace midi {

// A text with a "/" is a path (the `fd` back end); anything else, the empty text included,
// names an ALSA rawmidi port.
std::shared_ptr<MpuPort> make_port(const std::string& port_name, int baud);

} // namespace midi
