// `detect`: the MIDI channel a K1 listens on, found by asking for its machine ID on each.
#include "commands.hpp"
#include "link_options.hpp"
#include "midi/bank_fetch.hpp"
#include "midi/port_failure.hpp"
#include "platform/exits.hpp"

namespace corvlib {

// Asks one channel after another and stops at the first answer, so the lowest answering channel is
// reported. A port failure or a program exit during the scan ends it with its own message, not
// with the cabling advice.
int detect_command(const Invocation& call) {
    std::ostream& out = call.out;
    std::ostream& err = call.err;
    midi::Link link = call.link;
    // 0 stands for no answer yet, and also ends the loop once it changes.
    int found = 0;
    try {
        for (int channel = midi::k1::first_channel; channel <= midi::k1::last_channel && !found;
             ++channel)
            if (midi::answers_id_request(link, channel)) found = channel;
    } catch (const midi::PortFailure& e) {
        say(err, port_trouble(e.reason));
        return status_failure;
    } catch (const platform::ProgramExit& e) {
        say(err, port_trouble(e));
        return status_failure;
    }
    // Reached with 0 only after every channel was asked without an exception.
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
