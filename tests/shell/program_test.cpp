#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "midi/port.hpp"
#include "platform/keys.hpp"
#include "shell/command_line.hpp"
#include "shell/program.hpp"
#include "shell/world.hpp"
#include "support/fixture.hpp"
#include "support/script_console.hpp"

namespace {

using testing_support::Fixture;
using testing_support::FixtureGroup;
using testing_support::FixturePatch;

// Counts how often the screen was taken over, so a test can tell that a loader's message was
// left on the shell's own screen.
struct CountingConsole : testing_support::ScriptConsole {
    int takes = 0;
    void take_screen() override {
        ++takes;
        ScriptConsole::take_screen();
    }
};

const Fixture two_groups{
    .title = "Two groups",
    .groups = {FixtureGroup{
                   .name = "Brass",
                   .patches = {FixturePatch{.name = "Trumpet"}, FixturePatch{.name = "Horns"}}},
               FixtureGroup{.name = "Keys", .patches = {FixturePatch{.name = "Piano"}}}},
};

struct ProgramRun {
    CountingConsole console;
    shell::World w;
    int status = -1;

    ProgramRun(std::vector<std::string> args, std::vector<std::string> keys,
               std::string program = CORVANE_BINARY) {
        for (auto& k : keys) console.push(k);
        w.console = &console;
        w.shell.program_file = std::move(program);
        status = shell::run_program(w, shell::parse_command_line(args));
    }
};

TEST(Program, EscAtThePromptEndsNormally) {
    std::string lib = testing_support::write_temp_library(two_groups);
    ProgramRun r({lib, "/w"}, {platform::key_esc});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.console.messages.empty());
    EXPECT_EQ(r.console.takes, 1);
    EXPECT_FALSE(r.console.taken);
    EXPECT_TRUE(r.console.script_done());
    EXPECT_EQ(r.w.shell.file_name, lib);
    EXPECT_EQ(r.w.scheme.normal_bg, 7); // the white scheme
    EXPECT_TRUE(r.w.lib.sent_slot.empty()); // made at the first entry to the browser
    EXPECT_EQ(r.w.res.help_text.size(), 1440u);
}

TEST(Program, ChannelThenBrowserThenBackToTheTitleScreen) {
    using namespace platform;
    std::string lib = testing_support::write_temp_library(two_groups);
    // A pty stands for the MIDI port: an explicit one is open from the start, and stays open.
    int master = -1, slave = -1;
    char port[256];
    ASSERT_EQ(::openpty(&master, &slave, port, nullptr, nullptr), 0);
    // Channel 3, the browser, Esc back to the title screen (whose answer is "1" again), Esc.
    ProgramRun r({"--port", port, "--baud", "38400", lib},
                 {"3", key_enter, key_pgdn, key_esc, key_esc});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.console.script_done());
    EXPECT_EQ(r.w.midi.channel, 3);
    EXPECT_EQ(r.w.midi.port_spec, port);
    EXPECT_EQ(r.w.midi.baud, 38400);
    EXPECT_NE(r.w.midi.port, nullptr);
    EXPECT_EQ(r.console.takes, 1);
    ::close(master);
    ::close(slave);
}

// Without --port nothing is opened before a send: a library can be browsed with no MIDI port.
TEST(Program, WithoutAPortNothingIsOpened) {
    std::string lib = testing_support::write_temp_library(two_groups);
    ProgramRun r({lib}, {platform::key_esc});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.w.midi.port, nullptr);
}

TEST(Program, CtrlCInTheBrowserSearchField) {
    using namespace platform;
    std::string lib = testing_support::write_temp_library(two_groups);
    ProgramRun r({lib}, {key_enter, "p", "i", key_ctrl_c, key_esc});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.console.script_done()); // nothing after Ctrl+C is read
    EXPECT_FALSE(r.console.taken);
}

// Loader failures leave their lines on the shell's screen: the screen is never taken.
TEST(Program, LoaderFailuresStayOnTheShellScreen) {
    testing_support::TempDir dir;
    std::string bad = testing_support::library_bytes(two_groups) + "x";
    std::string bad_path = dir.write("bad.K1", bad);
    std::string missing = (dir.path() / "nosuch").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string program;
        std::vector<std::string> lines;
    } cases[] = {
        {"missing library", {missing}, CORVANE_BINARY, {missing + ".K1 -- missing file."}},
        {"invalid library",
         {bad_path, "/b"},
         CORVANE_BINARY,
         {bad_path + " -- data file contents not valid for Corvane"}},
        {"program without its block",
         {bad_path},
         CORVANE_BARE_BINARY,
         {"Program error or capacity limit encountered",
          std::string(CORVANE_BARE_BINARY) + " -- resource block missing or damaged"}},
        // The library is read before the port is opened.
        {"missing library and port",
         {missing, "--port", missing},
         CORVANE_BINARY,
         {missing + ".K1 -- missing file."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun r(c.args, {platform::key_esc}, c.program);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console.messages, c.lines);
        EXPECT_EQ(r.console.beeps, 1);
        EXPECT_EQ(r.console.takes, 0);
    }
}

// An explicit port that cannot be opened is refused before the screen is taken.
TEST(Program, ExplicitPortThatCannotBeOpenedIsRefusedFirst) {
    testing_support::TempDir dir;
    std::string lib = testing_support::write_temp_library(two_groups);
    ProgramRun r({lib, "--port", dir.path().string()}, {platform::key_esc});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console.messages,
              std::vector<std::string>{"corvane: --port " + dir.path().string() +
                                       ": not a MIDI port; 'corvane --list-ports' lists the "
                                       "ports found"});
    EXPECT_EQ(r.console.takes, 0);
    EXPECT_EQ(r.w.midi.port, nullptr);
}

// A failure nobody expected, here a key script that runs dry inside the browser, is caught at the
// top like any other: the terminal is given back and the general message printed.
TEST(Program, UnexpectedFailureIsTheGeneralErrorTrap) {
    std::string lib = testing_support::write_temp_library(two_groups);
    ProgramRun r({lib}, {platform::key_enter});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console.messages,
              std::vector<std::string>{"Program error or capacity limit encountered"});
    EXPECT_FALSE(r.console.taken);
}

} // namespace
