#include "midi/send.hpp"

#include "shell/world.hpp"

namespace midi {

// Stand-ins until the port driver lands.
void send_patch(shell::World&) {}
void send_program_change(shell::World&, int, int) {}
std::vector<std::string> port_listing() {
    return {};
}

} // namespace midi
