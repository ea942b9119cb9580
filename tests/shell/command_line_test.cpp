#include <gtest/gtest.h>

#include "shell/command_line.hpp"

namespace {

using Args = std::vector<std::string>;

struct TailCase {
    Args args;
    std::string file_name;
    char letter;
};

TEST(CommandLine, TailGivesLibraryNameAndOptionLetter) {
    const TailCase cases[] = {
        {{}, "", 0},
        {{"mylib"}, "mylib", 0},
        {{"mylib", "/w"}, "mylib", 'W'},
        {{"mylib/b"}, "mylib", 'B'},
        {{"/w"}, "", 'W'},
        {{"/b", "mylib"}, "", 'B'}, // what follows the letter is ignored
        {{"/x"}, "", 'X'},          // any letter is an option; the scheme decides what it does
        {{"mylib", "/b"}, "mylib", 'B'},
        {{"mylib   /w"}, "mylib", 'W'}, // the name is right-trimmed
        {{"/home/me/lib.K1", "/w"}, "/home/me/lib.K1", 'W'},
        {{"/home/me/lib.K1"}, "/home/me/lib.K1", 0},
        {{"../dir/mylib"}, "../dir/mylib", 0},
        {{"mylib", "/w", "/b"}, "mylib", 'W'}, // the first one counts
        {{"mylib", "/", "x"}, "mylib / x", 0}, // "/" alone is no option
        {{"mylib", "/bw"}, "mylib /bw", 0},    // nor "/" with two letters
        {{"mylib", "/1"}, "mylib /1", 0},      // nor "/" with a digit
        {{"mylib", "-w"}, "mylib", 'W'},
        {{"-B", "mylib"}, "mylib", 'B'},
        {{"-w", "mylib", "/b"}, "mylib", 'B'}, // a "/" letter wins over a separate one
        {{"-x"}, "-x", 0},                     // only -b and -w are letters of their own
        {{"  mylib "}, "mylib ", 0},           // leading blanks go, trailing ones stay without "/"
        {{"my lib.K1"}, "my lib.K1", 0},
        {{"--", "--port"}, "--port", 0},
    };
    for (const auto& tc : cases) {
        std::string shown;
        for (const auto& a : tc.args) shown += "[" + a + "]";
        shell::CommandLine c = shell::parse_command_line(tc.args);
        EXPECT_EQ(c.error, "") << shown;
        EXPECT_EQ(c.file_name, tc.file_name) << shown;
        EXPECT_EQ(c.option_letter, tc.letter) << shown;
    }
}

TEST(CommandLine, TailIsTheArgumentsJoinedWithSingleBlanks) {
    auto c = shell::parse_command_line({"--port", "hw:1", "  a", "b", "/w", "c"});
    EXPECT_EQ(c.command_tail, "a b /w c");
    EXPECT_EQ(c.port_spec, "hw:1");
    EXPECT_EQ(c.file_name, "a b");
}

TEST(CommandLine, Options) {
    auto c = shell::parse_command_line(
        {"--port", "UM-ONE", "--baud", "38400", "--sync-fd=7", "--list-ports", "lib"});
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.port_spec, "UM-ONE");
    EXPECT_EQ(c.baud, 38400);
    EXPECT_EQ(c.sync_fd, 7);
    EXPECT_TRUE(c.list_ports);
    EXPECT_EQ(c.file_name, "lib");

    auto d = shell::parse_command_line({});
    EXPECT_EQ(d.baud, 31250);
    EXPECT_EQ(d.sync_fd, -1);
    EXPECT_EQ(d.port_spec, "");
    EXPECT_FALSE(d.help || d.version || d.list_ports);

    EXPECT_TRUE(shell::parse_command_line({"--help"}).help);
    EXPECT_TRUE(shell::parse_command_line({"--version"}).version);
}

struct PlacedCase {
    Args args;
    std::string port, file_name;
    char letter;
};

// Options stand before, between or after the pieces of the tail; "--" ends them, and the one
// argument after it is the library name exactly as it stands: no "/" letter, no -b or -w, no
// trimming. The tail before it may still carry the letter.
TEST(CommandLine, OptionsAnywhereUntilTheDoubleDash) {
    const PlacedCase cases[] = {
        {{"mylib", "--port", "hw:1,0,0"}, "hw:1,0,0", "mylib", 0},
        {{"mylib", "/w", "--port", "hw:1,0,0"}, "hw:1,0,0", "mylib", 'W'},
        {{"mylib", "--port=UM-ONE", "/b"}, "UM-ONE", "mylib", 'B'},
        {{"my", "--port", "p", "lib"}, "p", "my lib", 0},
        {{"-w", "mylib", "--port", "p"}, "p", "mylib", 'W'},
        {{"--port", "p", "--", "--help"}, "p", "--help", 0},
        {{"--", "dir/A"}, "", "dir/A", 0},
        {{"--", "mylib /w"}, "", "mylib /w", 0},
        {{"--", "-w"}, "", "-w", 0},
        {{"--", " my lib "}, "", " my lib ", 0},
        {{"/w", "--", "dir/A"}, "", "dir/A", 'W'},
        {{"-b", "--port", "p", "--", "/home/me/B"}, "p", "/home/me/B", 'B'},
        {{"--"}, "", "", 0},
    };
    for (const auto& tc : cases) {
        std::string shown;
        for (const auto& a : tc.args) shown += "[" + a + "]";
        shell::CommandLine c = shell::parse_command_line(tc.args);
        EXPECT_EQ(c.error, "") << shown;
        EXPECT_EQ(c.port_spec, tc.port) << shown;
        EXPECT_EQ(c.file_name, tc.file_name) << shown;
        EXPECT_EQ(c.option_letter, tc.letter) << shown;
    }
    EXPECT_TRUE(shell::parse_command_line({"lib", "--help"}).help);
    EXPECT_FALSE(shell::parse_command_line({"--", "--help"}).help);
    EXPECT_EQ(shell::parse_command_line({"lib", "--bogus"}).error, "unknown option --bogus");
    EXPECT_EQ(shell::parse_command_line({"/w", "--", "dir/A"}).command_tail, "/w dir/A");
}

TEST(CommandLine, UsageErrors) {
    const Args cases[] = {
        {"--bogus"},
        {"--port"},
        {"--baud", "fast"},
        {"--baud", "0"},
        {"--baud", "12x"},
        {"--sync-fd", "-1"},
        {"--help=yes"},
        {"--port="},
        {"--sync-fd"},
        {"--baud", ""},
        {"--", "a", "b"},
        {"a", "--", "b"},
        {"a", "/w", "--", "b"},
    };
    for (const auto& args : cases) {
        auto c = shell::parse_command_line(args);
        EXPECT_NE(c.error, "") << args[0];
        EXPECT_EQ(c.error.find('\n'), std::string::npos) << args[0];
    }
    EXPECT_EQ(shell::parse_command_line({"--bogus", "x"}).error, "unknown option --bogus");
}

// The user's options, not the tests' hook.
TEST(CommandLine, UsageListsEveryOption) {
    std::string u = shell::usage_text();
    for (const char* o :
         {"--port PORT", "--list-ports", "--baud N", "--help", "--version", "/B", "/W", "-- "})
        EXPECT_NE(u.find(o), std::string::npos) << o;
    EXPECT_EQ(u.find("--sync-fd"), std::string::npos);
}

} // namespace
