#include "midi/ports.hpp"

#include "midi/alsa_port.hpp"
#include "midi/fd_port.hpp"
#include "midi/send.hpp"

namespace midi {

std::shared_ptr<MpuPort> make_port(const std::string& port_name, int baud) {
    if (port_name.find('/') != std::string::npos) return std::make_shared<FdPort>(port_name, baud);
    return std::make_shared<AlsaPort>(port_name);
}

std::vector<std::string> port_listing() {
    std::vector<std::string> lines;
    const std::vector<RawmidiPort> ports = rawmidi_ports();
    if (ports.empty()) return lines;
    lines.push_back("Dir Device    Name");
    for (const RawmidiPort& p : ports) {
        std::string line;
        line += p.input ? 'I' : ' ';
        line += p.output ? 'O' : ' ';
        line += "  " + p.device + "  " + p.name;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace midi
