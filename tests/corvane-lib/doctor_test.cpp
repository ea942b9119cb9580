// The doctor against every fault of a set-up that k1sim plays, one row each: each fault gets the
// verdict that names it, look-alikes share the one that names them all, none is "all good", and
// the K1's memory is as it was.
#include "whole_k1_support.hpp"

#include <pty.h>

#include "midi/alsa_port.hpp"

using namespace fixtures;
using namespace whole_k1;

namespace {

// What stands at the other end of the port.
enum class End { k1sim, silent_pty, missing_path, no_port };

struct Fault {
    const char* name;
    End end;
    std::vector<std::string> k1_args;
    std::vector<std::string> doctor_args;
    std::vector<std::string> said; // on standard output
    int status;
    bool all_good = false;
};

void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.name;
}

const std::string nothing = "nothing answers the machine ID request on MIDI channels 1-16";
// The verdict that K1 off, no return cable and SysEx receive off share names each, and how the
// K1 tells them apart.
const std::vector<std::string> look_alikes = {
    nothing, "the K1 is off", "its display is dark", "its MIDI OUT is not connected back",
    "its SysEx receive is off: press SYSTEM until MIDI RCV EXCL shows"};

class Doctor : public ::testing::TestWithParam<Fault> {
  protected:
    ScratchDir dir;
};

} // namespace

TEST_P(Doctor, NamesTheFault) {
    const Fault& f = GetParam();
    std::vector<std::string> args = {"doctor"};
    std::unique_ptr<K1> k1;
    int master = -1, slave = -1;
    char name[256] = "";
    switch (f.end) {
    case End::k1sim:
        k1 = std::make_unique<K1>(dir, "k1", with(f.k1_args, {"--scramble", "3"}));
        ASSERT_TRUE(k1->ok());
        args.insert(args.end(), {"--port", k1->port()});
        break;
    case End::silent_pty:
        // A port whose other end is open and never answers: a K1 switched off.
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        args.insert(args.end(), {"--port", name});
        break;
    case End::missing_path:
        args.insert(args.end(), {"--port", dir / "no-such-port"});
        break;
    case End::no_port:
        if (!midi::rawmidi_ports().empty()) GTEST_SKIP() << "this machine has a MIDI port";
        break;
    }
    const Bytes before = k1 ? k1->memory() : Bytes{};
    args.insert(args.end(), f.doctor_args.begin(), f.doctor_args.end());
    const Child r = corvane_lib(dir, args);
    if (master >= 0) ::close(master), ::close(slave);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, f.status) << r.out << r.err;
    for (const std::string& part : f.said) EXPECT_TRUE(has(r.out, part)) << part << "\n" << r.out;
    EXPECT_EQ(has(r.out, "all good"), f.all_good) << r.out;
    if (k1) {
        EXPECT_EQ(k1->memory(), before) << "the doctor changed what the K1 holds";
    }
}

INSTANTIATE_TEST_SUITE_P(
    SetUp, Doctor,
    ::testing::Values(
        Fault{"AllWell", End::k1sim, {"--card"}, {"--write-test"},
              {"a K1 answers on MIDI channel 1", "IA1 came whole",
               "IA1 written back unchanged and stored: memory protect is off",
               "EA1 written back unchanged and stored: card protect is off"},
              0, true},
        Fault{"NoPort", End::no_port, {}, {}, {"no MIDI port was given and none was found"}, 1},
        Fault{"PortCannotBeOpened", End::missing_path, {}, {},
              {"the port cannot be opened: ", "No such file or directory"}, 1},
        Fault{"K1Off", End::silent_pty, {}, {}, look_alikes, 1},
        Fault{"NoReturnCable", End::k1sim, {"--card", "--no-return"}, {"--write-test"},
              look_alikes, 1},
        Fault{"SysExReceiveOffAndSilent", End::k1sim, {"--card", "--sysex-off=silent"}, {},
              look_alikes, 1},
        Fault{"SysExReceiveOff", End::k1sim, {"--card", "--sysex-off"}, {"--write-test"},
              {"SysEx receive is off: the K1 answers its machine ID on channel 1 but sends no "
               "patch when asked"},
              1},
        Fault{"OtherChannel", End::k1sim, {"--card", "--channel", "9"}, {"--write-test"},
              {"a K1 answers on MIDI channel 9", "give --channel 9 to fetch, send, backup and "
                                                 "restore"},
              0, true},
        Fault{"InterfaceDropsAfter512Bytes", End::k1sim, {"--card", "--drop-after", "512"}, {},
              {"long SysEx comes back short: INT I (512 of 2825 bytes)",
               "INT multis (512 of 2441 bytes)", "drops what comes after about 512 bytes",
               "patch by patch"},
              1},
        Fault{"InterfaceDamagesLongMessages", End::k1sim, {"--card", "--damage-long"}, {},
              {"long SysEx comes damaged: INT I (patch IA2 fails its checksum)",
               "CARD multis (patch EA-2 fails its checksum)", "damages long messages"},
              1},
        Fault{"MemoryProtectOn", End::k1sim, {"--card", "--protect"}, {"--write-test"},
              {"memory protect is on: IA1 written back was refused", "INT PROTECT",
               "card protect is on: EA1 written back was refused"},
              1},
        Fault{"NoCard", End::k1sim, {}, {"--write-test"},
              {"no memory card in the K1", "IA1 written back unchanged and stored"}, 0},
        Fault{"WriteError", End::k1sim, {"--card", "--write-error"}, {"--write-test"},
              {"a write comes damaged: the K1 found the dump of IA1 illegal"}, 1},
        // Without --write-test protect goes unseen: the doctor says so rather than "all good".
        Fault{"ProtectNotTried", End::k1sim, {"--card", "--protect"}, {},
              {"not tried; --write-test"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });
