#include "detect_command.hpp"

#include <algorithm>
#include <iterator>
#include <memory>

#include "commands.hpp"
#include "k1.hpp"
#include "midi/mpu.hpp"
#include "midi/port_failure.hpp"
#include "midi/ports.hpp"
#include "platform/exits.hpp"
#include "send_command.hpp"

namespace corvlib {

namespace {

using Bytes = std::vector<std::uint8_t>;

using midi::k1::fn_id_answer;
using midi::k1::fn_id_request;
// Other devices' messages may come back first; a few replies are heard out before a channel is
// given up on.
constexpr int replies_per_channel = 4;

// True when `reply` holds the K1's F0 40 0n 61 00 03 F7. Real-time bytes may fall anywhere.
bool is_k1_answer(const Bytes& reply, int channel) {
    Bytes clean;
    std::copy_if(reply.begin(), reply.end(), std::back_inserter(clean),
                 [](std::uint8_t b) { return b < midi::k1::first_real_time; });
    const Bytes answer = {sysex_start, kawai_id, channel_byte(channel), fn_id_answer, k1_group,
                          k1_machine,  sysex_end};
    return std::search(clean.begin(), clean.end(), answer.begin(), answer.end()) != clean.end();
}

bool answers_on(midi::MpuPort& port, int channel) {
    const Bytes request = {sysex_start, kawai_id, channel_byte(channel), fn_id_request, sysex_end};
    midi::mpu_write(port, request);
    for (int i = 0; i < replies_per_channel; ++i) {
        const Bytes reply = midi::mpu_read_reply(port);
        if (reply.empty()) return false;
        if (is_k1_answer(reply, channel)) return true;
    }
    return false;
}

} // namespace

int detect_command(const Parsed& p, std::ostream& out, std::ostream& err) {
    if (!p.positional.empty()) {
        err << "corvane-lib: detect takes no file\n" << usage_text();
        return status_usage;
    }
    Link link;
    if (!read_link(p, link, err)) return status_usage;
    int found = 0;
    try {
        std::shared_ptr<midi::MpuPort> port = midi::make_port(link.port, link.baud);
        midi::mpu_enter_uart(*port);
        for (int channel = 1; channel <= 16 && !found; ++channel)
            if (answers_on(*port, channel)) found = channel;
        midi::mpu_reset(*port);
    } catch (const midi::PortFailure& e) {
        say(err, "the MIDI port does not work: " +
                     (e.reason.empty() ? std::string("no reason given") : e.reason));
        return status_failure;
    } catch (const platform::ProgramExit& e) {
        say(err, e.kind == platform::ProgramExit::Kind::signal
                     ? std::string("interrupted")
                     : "the MIDI port does not work: " +
                           (e.detail.empty() ? std::string("no reason given") : e.detail));
        return status_failure;
    }
    if (!found) {
        err << "corvane-lib: no K1 answered the machine ID request on channels 1-16; check that\n"
               "  - the K1's MIDI OUT is connected back to this port's MIDI IN,\n"
               "  - the K1's MIDI IN is connected to this port's MIDI OUT,\n"
               "  - SysEx receive is on in the K1's MIDI settings.\n";
        return status_failure;
    }
    out << "K1 found on MIDI channel " << found << "\n";
    return status_ok;
}

} // namespace corvlib
