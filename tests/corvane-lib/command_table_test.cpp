// The command line of the real corvane-lib: the help comes from the command table, a command's
// --help is its own part of it, --version answers, and every usage error is one line saying what
// was wrong and then where the help is, with status 2.
#include <gtest/gtest.h>

#include "corvane-lib/fixtures.hpp"

using namespace fixtures;

namespace {

// Ends the error text of each row with status 2. That text is compared whole, so the quotes, the
// full stop and the final newline all count.
const std::string try_help = "Try 'corvane-lib --help'.\n";

} // namespace

// Looks for each phrase anywhere in the output, so order and layout are free, but a phrase such as
// "Standard MIDI Files" must not be broken across two lines. The phrase that was not found is
// printed with the failure.
TEST(CommandTable, HelpComesFromTheTable) {
    const fixtures::Run r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"build OUT.K1",        "list LIB.K1",       "check LIB.K1",
          "export LIB.K1",       "dupes LIB.K1",      "fetch OUT.K1",
          "send LIB.K1",         "detect [--port",    "--title TEXT",
          "--manifest FILE",     "--force",           "--format tsv|csv",
          "--group NAME",        "--channel N",       "INPUT.mid",
          "Standard MIDI Files", "--skip-duplicates", "overwrites that many slots",
          "ascending attack",    "\"from IA1\"",      "--version"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// The library is built first because some rows name it, and the last one needs its contents: it
// expects the group "one", which comes from one.syx. Rows that name a.K1 use a file this test
// never creates, so their exact messages also show that the command line is refused before a
// missing file is reported.
TEST(CommandTable, AnswersAndUsageErrorsOfTheRealProgram) {
    ScratchDir dir;
    const std::string lib = dir / "lib.K1";
    write_file(dir / "one.syx", midi::k1::single_dump(simple("One"), 0, 1));
    ASSERT_EQ(run({"build", lib, dir / "one.syx"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        // An empty string is not a wildcard: nothing at all may then appear on standard output.
        std::string out; // whole, or its first line when it ends in "..."
        std::string err; // whole
    };
    // The closing dots have two roles here. They look like the end of the usage line, but the loop
    // below takes them as the mark for "start only", so the comparison stops after "[OPTIONS]".
    const std::string usage_send = "usage:\n  corvane-lib send LIB.K1 --group NAME [OPTIONS]...";
    // The second row with send and --help leaves out --group, which a later row shows to be status
    // 2 by itself; --help must win over that check.
    const Case cases[] = {
        {{"--version"}, 0, "corvane-lib 1.0\n", ""},
        {{"--help"}, 0, "usage: corvane-lib COMMAND ARGUMENTS...", ""},
        {{"send", "--help"}, 0, usage_send, ""},
        {{"send", lib, "--channel", "3", "--help"}, 0, usage_send, ""},
        {{}, 2, "", "corvane-lib: no command given\n" + try_help},
        {{"frob"}, 2, "", "corvane-lib: unknown command \"frob\"\n" + try_help},
        {{"--frob"}, 2, "", "corvane-lib: unknown option --frob\n" + try_help},
        {{"build"}, 2, "", "corvane-lib: build needs an output file\n" + try_help},
        {{"list", "a.K1", "--title", "x"},
         2,
         "",
         "corvane-lib: unknown option --title for list\n" + try_help},
        {{"build", "a.K1", "--title"},
         2,
         "",
         "corvane-lib: --title needs a value (TEXT)\n" + try_help},
        {{"build", "a.K1", "--force=yes"},
         2,
         "",
         "corvane-lib: --force takes no value\n" + try_help},
        {{"build", "a.K1", "--force", "--force"},
         2,
         "",
         "corvane-lib: --force given twice\n" + try_help},
        {{"export", "a.K1"},
         2,
         "",
         "corvane-lib: export needs a library and an output file\n" + try_help},
        {{"check"}, 2, "", "corvane-lib: check needs one library\n" + try_help},
        {{"detect", "x"}, 2, "", "corvane-lib: detect takes no file\n" + try_help},
        {{"list", lib, "--format", "xml"},
         2,
         "",
         "corvane-lib: --format is tsv or csv, not \"xml\"\n" + try_help},
        {{"send", lib}, 2, "", "corvane-lib: send needs --group NAME\n" + try_help},
        {{"send", lib, "--group", "one", "--to", "IA9"},
         2,
         "",
         "corvane-lib: --to is a K1 slot from IA1 to eD8, not \"IA9\"\n" + try_help},
        {{"send", lib, "--group", "one", "--channel", "17"},
         2,
         "",
         "corvane-lib: --channel is a number from 1 to 16, not \"17\"\n" + try_help},
        {{"fetch", dir / "f.K1", "--baud", "0"},
         2,
         "",
         "corvane-lib: --baud is a speed of at least 1, not \"0\"\n" + try_help},
        {{"send", lib, "--group", "one", "--no-backup", "--backup", "b.syx"},
         2,
         "",
         "corvane-lib: --backup and --no-backup exclude each other\n" + try_help},
        // A group that is not there: the library's own are named.
        {{"send", lib, "--group", "Bank", "--dry-run"},
         1,
         "",
         "corvane-lib: " + lib + ": no group named \"Bank\"; its groups are \"one\"\n"},
    };
    // The checks in the loop are EXPECT, not ASSERT, so one failing row does not hide the rest,
    // and the trace names the command line that failed.
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += " " + a;
        SCOPED_TRACE("corvane-lib" + shown);
        const Child r = run_binary(CORVANE_LIB_BINARY, c.args, "/dev/null", dir.path().string());
        EXPECT_EQ(r.status, c.status);
        const bool start_only = c.out.ends_with("...");
        // For "usage: corvane-lib COMMAND ARGUMENTS..." the 39 characters become the 36 before the
        // dots, and only the first 36 of the output are compared.
        const std::string want = start_only ? c.out.substr(0, c.out.size() - 3) : c.out;
        // Output shorter than the wanted start still fails, because substr then returns just what
        // there is and the two strings differ.
        EXPECT_EQ(start_only ? r.out.substr(0, want.size()) : r.out, want);
        // Compared whole for successes too, so a stray warning beside --help or --version fails
        // the row.
        EXPECT_EQ(r.err, c.err);
    }
}
