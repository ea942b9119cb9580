#include "link_options.hpp"

#include <algorithm>

namespace corvlib {

namespace {

bool digits(const std::string& v, std::size_t most) {
    return !v.empty() && v.size() <= most &&
           std::all_of(v.begin(), v.end(), [](char d) { return d >= '0' && d <= '9'; });
}

} // namespace

bool read_link(const Parsed& p, midi::Link& link, std::ostream& err) {
    if (auto c = p.values.find("--channel"); c != p.values.end()) {
        if (!digits(c->second, 2) || !midi::k1::valid_channel(std::stoi(c->second))) {
            usage_error(err, "--channel is a number from 1 to 16, not \"" + c->second + "\"");
            return false;
        }
        link.channel = std::stoi(c->second);
    }
    if (auto b = p.values.find("--baud"); b != p.values.end()) {
        // Speed 0 would tell a tty to hang up.
        if (!digits(b->second, 7) || std::stoi(b->second) < 1) {
            usage_error(err, "--baud is a speed of at least 1, not \"" + b->second + "\"");
            return false;
        }
        link.baud = std::stoi(b->second);
    }
    if (auto q = p.values.find("--port"); q != p.values.end()) link.port_spec = q->second;
    return true;
}

std::string port_trouble(const std::string& reason) {
    return "the MIDI port does not work: " +
           (reason.empty() ? std::string("no reason given") : reason);
}

std::string port_trouble(const platform::ProgramExit& e) {
    if (e.kind == platform::ProgramExit::Kind::signal) return "interrupted";
    return port_trouble(e.detail);
}

} // namespace corvlib
