// The options of auditions and put-backs: the scratch slot is an internal one, named as the
// screen names it or with the K1's hyphen; the test note is a MIDI key.
#include <gtest/gtest.h>

#include "shell/command_line.hpp"

namespace {

TEST(AuditionOptions, ScratchSlotKeepAndNoteAreReadOrRefused) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> scratch;
        bool keep;
        std::optional<int> note;
        std::string error; // "" when the arguments are usable
    };
    const Case cases[] = {
        {{}, std::nullopt, false, std::nullopt, ""},
        {{"--scratch", "IA1"}, 0, false, std::nullopt, ""},
        {{"--scratch=iD8"}, 63, false, std::nullopt, ""},
        {{"--scratch", "iD-8"}, 63, false, std::nullopt, ""},
        {{"--scratch", "iB3"}, 42, false, std::nullopt, ""},
        {{"--keep", "mylib"}, std::nullopt, true, std::nullopt, ""},
        {{"--note", "0"}, std::nullopt, false, 0, ""},
        {{"--note", "127"}, std::nullopt, false, 127, ""},
        // A card slot: a program change to it may select a multi.
        {{"--scratch", "EA1"}, {}, false, {}, "option --scratch: unusable value \"EA1\""},
        {{"--scratch", "id8"}, {}, false, {}, "option --scratch: unusable value \"id8\""},
        {{"--scratch", "63"}, {}, false, {}, "option --scratch: unusable value \"63\""},
        {{"--note", "128"}, {}, false, {}, "option --note: unusable value \"128\""},
        {{"--note", "-1"}, {}, false, {}, "option --note: unusable value \"-1\""},
        {{"--keep=yes"}, {}, false, {}, "option --keep takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + c.args.back());
        const shell::CommandLine l = shell::parse_command_line(c.args);
        EXPECT_EQ(l.error, c.error);
        if (!c.error.empty()) continue;
        EXPECT_EQ(l.scratch_slot, c.scratch);
        EXPECT_EQ(l.keep, c.keep);
        EXPECT_EQ(l.note, c.note);
    }
}

} // namespace
