#include <gtest/gtest.h>

#include "platform/exits.hpp"
#include "shell/program_end.hpp"
#include "shell/world.hpp"
#include "support/script_console.hpp"

namespace {

// Every way out the shell reports, whichever subsystem it comes from.
enum class Kind {
    normal,
    missing_file,
    missing_program_file,
    invalid_library,
    mpu_failure,
    general_error,
    signal,
    refused
};

shell::Exit exit_of(Kind kind, std::string detail) {
    using PK = platform::ProgramExit::Kind;
    using LK = library::LoadFailure::Kind;
    switch (kind) {
    case Kind::normal:
        return platform::ProgramExit{PK::normal, detail};
    case Kind::missing_file:
        return library::LoadFailure{LK::missing_file, detail};
    case Kind::missing_program_file:
        return shell::ProgramFileMissing{detail};
    case Kind::invalid_library:
        return library::LoadFailure{LK::invalid_library, detail};
    case Kind::mpu_failure:
        return midi::PortFailure{detail};
    case Kind::general_error:
        return platform::ProgramExit{PK::general_error, detail};
    case Kind::signal:
        return platform::ProgramExit{PK::signal, detail};
    case Kind::refused:
        return platform::ProgramExit{PK::refused, detail};
    }
    return platform::ProgramExit{PK::general_error, detail};
}

// Plain pointers in the table: GCC 12 at -O3 takes the strings of an array of aggregates for
// uninitialized in the clean-up path of its initialisation.
struct ExitOf {
    Kind kind;
    const char* detail;
};

struct ExitCase {
    const char* name;
    ExitOf exit;
    int status;
    std::vector<std::string> lines;
    int beeps;
};

TEST(ProgramExits, MessagesBeepsAndStatuses) {
    const ExitCase cases[] = {
        {"normal", {Kind::normal, {}}, 0, {}, 0},
        {"missing library",
         {Kind::missing_file, "nosuch.K1"},
         1,
         {"nosuch.K1 -- missing file."},
         1},
        {"missing program file",
         {Kind::missing_program_file, "/opt/corvane"},
         1,
         {"/opt/corvane -- missing file.",
          "/opt/corvane cannot be renamed, and requires Dos Append or equivalent to run",
          " from another directory."},
         1},
        {"invalid library",
         {Kind::invalid_library, "x.K1 -- data file contents not valid for Corvane"},
         1,
         {"x.K1 -- data file contents not valid for Corvane"},
         1},
        {"MIDI interface",
         {Kind::mpu_failure, "hw:9,0,0: No such device"},
         1,
         {"MPU-401 Failure", "hw:9,0,0: No such device"},
         1},
        {"MIDI interface, no reason", {Kind::mpu_failure, {}}, 1, {"MPU-401 Failure"}, 1},
        {"general",
         {Kind::general_error, {}},
         1,
         {"Program error or capacity limit encountered"},
         1},
        {"general with its cause",
         {Kind::general_error, "/x/corvane -- resource block missing or damaged"},
         1,
         {"Program error or capacity limit encountered",
          "/x/corvane -- resource block missing or damaged"},
         1},
        // The program cannot run here: the reason alone, said the way a command-line tool does.
        {"no terminal",
         {Kind::refused, "standard input and output must be a terminal"},
         1,
         {"corvane: standard input and output must be a terminal"},
         0},
        {"SIGTERM", {Kind::signal, "15"}, 143, {}, 0},
        {"SIGHUP", {Kind::signal, "1"}, 129, {}, 0},
        {"unreadable signal", {Kind::signal, "?"}, 1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScriptConsole console;
        shell::World w;
        w.console = &console;
        console.take_screen();
        const shell::Exit e = exit_of(c.exit.kind, c.exit.detail ? c.exit.detail : "");
        EXPECT_EQ(shell::end_program(w, e), c.status);
        EXPECT_FALSE(console.taken);
        EXPECT_EQ(console.messages, c.lines);
        EXPECT_EQ(console.beeps, c.beeps);
    }
}

// An explicit port refused at start-up: the port as given, the reason without the port's name
// twice, where to look next; no beep, status 1.
TEST(ProgramExits, PortRefusalNamesThePortOnce) {
    const std::string list = "; 'corvane --list-ports' lists the ports found";
    struct Case {
        std::string port, reason, line;
    } const cases[] = {
        {"/dev/pts/9", "/dev/pts/9: No such file or directory",
         "corvane: --port /dev/pts/9: No such file or directory" + list},
        // A name that chose another device keeps the device's name in the reason.
        {"UM-ONE", "hw:1,0,0: Device or resource busy",
         "corvane: --port UM-ONE: hw:1,0,0: Device or resource busy" + list},
        {"hw:1", "hw:1,0,0: No such device",
         "corvane: --port hw:1: hw:1,0,0: No such device" + list},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        testing_support::ScriptConsole console;
        shell::World w;
        w.console = &console;
        EXPECT_EQ(shell::end_program(w, shell::PortRefused{c.port, c.reason}), 1);
        EXPECT_EQ(console.messages, std::vector<std::string>{c.line});
        EXPECT_EQ(console.beeps, 0);
    }
}

// The shell gets back an empty screen in its own colours, the cursor at the top left; a bright
// background keeps only its three colour bits.
TEST(ProgramExits, NormalExitClearsInTheSavedColours) {
    testing_support::ScriptConsole console;
    shell::World w;
    w.console = &console;
    w.shell.saved_fg = 14;
    w.shell.saved_bg = 9;
    platform::set_colours(w.screen, 15, 1);
    platform::print(w.screen, "browser text");
    EXPECT_EQ(shell::end_program(w, exit_of(Kind::normal, {})), 0);
    for (const auto& row : w.screen.cells)
        for (const auto& cell : row) ASSERT_EQ(cell, (platform::Cell{' ', 0x1E}));
    EXPECT_EQ(w.screen.row, 1);
    EXPECT_EQ(w.screen.col, 1);
}

} // namespace
