/*
 * Reads the MIDI options into a midi::Link and words the messages for a port or a K1 that fails.
 * read_link changes just the fields whose options were given, so the caller's defaults stay for
 * the rest. The first bad value ends it with a usage error, with earlier options already stored in
 * the link.
 */
#include "link_options.hpp"

#include <algorithm>

namespace corvlib {

namespace {

// Must pass before std::stoi, which throws on text without a number or on overflow; seven digits
// reach at most 9,999,999. The empty test is needed because all_of is true for an empty string.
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
    if (auto g = p.values.find("--gap"); g != p.values.end()) {
        // A second between two bytes is already 45 minutes for a block.
        if (!digits(g->second, 7) || std::stoi(g->second) > 1'000'000) {
            usage_error(err, "--gap is a number of microseconds from 0 to 1000000, not \"" +
                                 g->second + "\"");
            return false;
        }
        link.gap = std::chrono::microseconds(std::stoi(g->second));
    }
    if (auto q = p.values.find("--port"); q != p.values.end()) link.port_spec = q->second;
    return true;
}

std::string port_trouble(const std::string& reason) {
    return "the MIDI port does not work: " +
           (reason.empty() ? std::string("no reason given") : reason);
}

// States other than not_written are worded as "not confirmed", so a successful answer must not
// come here. `advice` is dereferenced and must not be null; when empty, the first branch leaves
// out its brackets.
std::string stop_reason(const std::string& name, const midi::Answer& a, int channel) {
    if (a.slot == midi::SlotState::not_written) {
        std::string text = name + " not written: the K1 answered " + a.words;
        if (*a.advice) text += std::string(" (") + a.advice + ")";
        return a.code == midi::k1::code_write_error ? text + "; " + gap_advice : text;
    }
    if (a.code == midi::k1::code_no_response)
        return name + " not confirmed: no response; " + midi::no_answer_advice(channel);
    return name + " not confirmed: " + a.words + " (" + a.advice + ")";
}

// A signal is told as an interruption, not as a port fault; other exits pass their detail on,
// which may be empty.
std::string port_trouble(const platform::ProgramExit& e) {
    if (e.kind == platform::ProgramExit::Kind::signal) return "interrupted";
    return port_trouble(e.detail);
}

} // namespace corvlib
