/*
 * Picks the back end for a port text, opens it for a link, and produces the text shown when ports
 * are listed or none are found. Both ways of getting a port go through one chooser, so a lazily
 * made port and one opened ahead are of the same kind. The listing and the advice only build lines
 * for the caller to print, and neither touches a link.
 */
#include "midi/ports.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "midi/alsa_port.hpp"
#include "midi/fd_port.hpp"
#include "midi/send.hpp"

namespace midi {

namespace {

// Returns the StreamPort type because open_port needs open(), which MpuPort lacks. The baud rate
// reaches only the path back end.
std::shared_ptr<StreamPort> make_stream_port(const std::string& port_name, int baud) {
    if (port_name.find('/') != std::string::npos) return std::make_shared<FdPort>(port_name, baud);
    return std::make_shared<AlsaPort>(port_name);
}

} // namespace

std::shared_ptr<MpuPort> make_port(const std::string& port_name, int baud) {
    return make_stream_port(port_name, baud);
}

std::optional<std::string> open_port(Link& link) {
    std::shared_ptr<StreamPort> port = make_stream_port(link.port_spec, link.baud);
    // On failure the link keeps whatever port it had, and the new one is destroyed on return,
    // after its reason has been copied out.
    if (!port->open()) return port->failure_reason();
    link.port = std::move(port);
    return std::nullopt;
}

std::vector<std::string> port_listing() {
    std::vector<std::string> lines;
    const std::vector<RawmidiPort> ports = rawmidi_ports();
    if (ports.empty()) return lines;
    lines.push_back("Dir Device    Name");
    for (const RawmidiPort& p : ports) {
        std::string line;
        // Blanks hold the place of a missing direction: an output-only port starts " O", so its
        // device still lines up under the heading.
        line += p.input ? 'I' : ' ';
        line += p.output ? 'O' : ' ';
        line += "  " + p.device + "  " + p.name;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> no_port_advice(const std::string& snd_dir) {
    std::vector<std::string> lines = {"corvane: no MIDI ports found"};
    struct stat st {};
    if (::stat(snd_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        lines.push_back("corvane: there is no " + snd_dir +
                        ": this system shows no sound devices (a container or virtual machine "
                        "must be given them)");
    } else {
        std::vector<std::string> rawmidi, refused;
        // readdir gives bare names, so "/dev/snd" and "/dev/snd/" must both lead to
        // "/dev/snd/midiC0D0".
        const std::string prefix = snd_dir.ends_with('/') ? snd_dir : snd_dir + "/";
        // A folder that cannot be listed shows no device either.
        if (DIR* dir = ::opendir(snd_dir.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                const std::string_view name = e->d_name;
                const std::string path = prefix + e->d_name;
                if (name.starts_with("midiC")) rawmidi.push_back(path);
                // The control devices are what the port list is read from.
                if ((name.starts_with("controlC") || name.starts_with("midiC")) &&
                    ::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES)
                    refused.push_back(path);
            }
            ::closedir(dir);
        }
        // Refusal is tested first: an unreadable controlC0 with no midiC entry is reported as a
        // permission problem, not as missing hardware. Only the first refused path is named.
        if (!refused.empty())
            lines.push_back("corvane: " + refused.front() + ": " + std::strerror(EACCES) +
                            " (the user may need to be in the \"audio\" group)");
        else if (rawmidi.empty())
            lines.push_back("corvane: " + snd_dir +
                            " has no rawmidi device (midiC*D*): check that the MIDI interface "
                            "is plugged in and switched on, and that its driver is loaded");
    }
    lines.push_back("corvane: a serial port or a pseudo-terminal can be given with --port PATH");
    return lines;
}

} // namespace midi
