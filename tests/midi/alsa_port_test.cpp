#include "midi/alsa_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "midi/mpu.hpp"

namespace {

TEST(RawmidiChoice, ExactNameThenDeviceThenSubstring) {
    const std::vector<midi::RawmidiPort> ports = {
        {"hw:1,0,0", "UM-ONE MIDI 1", true, false}, // input only
        {"hw:2,0,0", "USB MIDI Interface MIDI 1", true, true},
        {"hw:3,0,0", "MIDI", true, true},
        {"hw:3,0,1", "hw:2,0,0", true, true},
    };
    struct Case {
        std::string port_name;
        std::string device;
        bool found;
    };
    const Case cases[] = {
        {"", "hw:2,0,0", true},         // the first port that can send
        {"MIDI", "hw:3,0,0", true},     // an exact name beats every substring before it
        {"hw:2,0,0", "hw:3,0,1", true}, // a name beats a device id
        {"hw:3,0,0", "hw:3,0,0", true},
        {"usb midi", "hw:2,0,0", true}, // substrings ignore case
        {"um-one", "hw:1,0,0", true},
        {"hw:1,0,1", "hw:1,0,1", false}, // not listed: handed to ALSA as it is
        {"Nothing", "Nothing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("port_name \"" + c.port_name + "\"");
        const midi::RawmidiChoice got = midi::choose_rawmidi_device(c.port_name, ports);
        EXPECT_EQ(got.device, c.device);
        EXPECT_EQ(got.found, c.found);
    }
    EXPECT_EQ(midi::choose_rawmidi_device("", {}).device, "");
}

// Runs f with standard error going to a file and returns what was written there.
template <class F> std::string stderr_of(F f) {
    char name[] = "/tmp/corvane-stderr-XXXXXX";
    const int file = mkstemp(name);
    const int saved = dup(2);
    dup2(file, 2);
    f();
    dup2(saved, 2);
    close(saved);
    std::string text(static_cast<std::size_t>(lseek(file, 0, SEEK_END)), '\0');
    if (pread(file, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) text.clear();
    close(file);
    unlink(name);
    return text;
}

TEST(AlsaPort, PortThatCannotBeOpenedIsNotAcknowledgedAndAlsaStaysQuiet) {
    // Card 31, the last ALSA allows, is absent on any ordinary machine; the bare name is not an
    // ALSA device at all, which makes alsa-lib want to complain.
    struct Case {
        std::string port_name;
        std::string reason;
    };
    const Case cases[] = {
        {"hw:31,0,0", "hw:31,0,0: No such file or directory"},
        {"Corvane test port", "Corvane test port: no MIDI port of that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port_name);
        midi::AlsaPort port(c.port_name);
        bool acknowledged = true;
        EXPECT_EQ(stderr_of([&] { acknowledged = midi::mpu_command(port, midi::mpu_cmd_reset); }),
                  "");
        EXPECT_FALSE(acknowledged);
        EXPECT_EQ(port.failure_reason(), c.reason);
    }
}

} // namespace
