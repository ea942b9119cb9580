// Choosing the back end for a --port text, and opening a link's port ahead of its first send.
// make_port opens nothing: such a port opens itself at the first command of the first send.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "midi/link.hpp"
#include "midi/port.hpp"

namespace midi {

// A text with a "/" is a path (the `fd` back end); anything else, the empty text included,
// names an ALSA rawmidi port.
std::shared_ptr<MpuPort> make_port(const std::string& port_name, int baud);

// Opens the link's port now and keeps it in the link, where the sends find it; their reset and
// UART commands are acknowledged as for a port opened by them. Returns why it cannot be opened
// (naming the device, as the port failure does), or nothing once it is open.
std::optional<std::string> open_port(Link& link);

} // namespace midi
