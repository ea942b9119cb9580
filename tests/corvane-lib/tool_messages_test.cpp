// Words the user typed, echoed in a message: a manifest's words, file names, options and their
// values. Whatever control bytes they hold reach the terminal spelled out, never as the
// sequences a terminal would obey (a title set, the screen cleared).
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "platform/visible_text.hpp"

using namespace fixtures;

namespace {

// The first raw control byte in `text` (a C0 byte other than the line end, DEL, an 8-bit control
// on its own or spelled in UTF-8), as its offset; npos when there is none.
std::size_t raw_control(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\n') || b == 0x7F ||
            (b >= 0x80 && b < 0xA0 && i > 0 && static_cast<unsigned char>(text[i - 1]) == 0xC2))
            return i;
        if (b >= 0x80 && b < 0xC0 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80))
            return i; // a lone continuation byte: 0x9B here is CSI to an 8-bit terminal
    }
    return std::string::npos;
}

const std::string osc_title = "\x1b]0;PWNED\x07";

} // namespace

TEST(VisibleText, ControlBytesAreSpelledOutAndTextPasses) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.syx", "plain name.syx"},
        {osc_title, "^[]0;PWNED^G"},
        {std::string("nul\0tab\tdel\x7f", 12), "nul^@tab^Idel^?"},
        {"line\r\nend", "line^M^Jend"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9"},
        {"csi \xC2\x9B"
         "2J",
         "csi \\u009B2J"}, // the 8-bit CSI spelled in UTF-8
        {"csi \x9B"
         "2J",
         "csi \\x9B2J"},                              // and as a raw byte
        {"overlong \xC0\x9B", "overlong \\xC0\\x9B"}, // never decoded to a control
        {"cut \xE2\x82", "cut \\xE2\\x82"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::visible_text(c.in), c.out) << c.in;
        EXPECT_EQ(raw_control(platform::visible_text(c.in)), std::string::npos) << c.in;
    }
}

TEST(ToolMessages, ControlBytesInWordsAndNamesReachStandardErrorSpelledOut) {
    ScratchDir dir;
    write_file(dir / "in.syx", midi::k1::single_dump(simple("One"), 0, 1));
    ASSERT_EQ(run({"build", dir / "lib.K1", dir / "in.syx"}).status, 0);
    write_text(dir / "bad.K1", "not a library");
    int manifests = 0;
    auto manifest = [&](const std::string& text) {
        const std::string name = dir / ("m" + std::to_string(++manifests) + ".txt");
        write_text(name, text);
        return name;
    };
    const std::string esc_name = dir / ("\x1b[2J" + osc_title + ".syx");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* shown; // what the control bytes look like in the message
    };
    const Case cases[] = {
        {"a manifest key",
         {"build", dir / "o.K1", "--manifest",
          manifest("group G\nadd in.syx 1 " + osc_title + "=1\n")},
         "unknown key \"^[]0;PWNED^G\""},
        {"a manifest word",
         {"build", dir / "o.K1", "--manifest", manifest(osc_title + "\n")},
         "unknown word \"^[]0;PWNED^G\""},
        {"a manifest file name",
         {"build", dir / "o.K1", "--manifest", manifest("group G\nadd " + osc_title + ".syx\n")},
         "^[]0;PWNED^G.syx: No such file"},
        {"a manifest value",
         {"build", dir / "o.K1", "--manifest", manifest("group G\nadd in.syx att=\x1b[1m\n")},
         "not \"^[[1m\""},
        {"a manifest setting without its value",
         {"build", dir / "o.K1", "--manifest",
          manifest("group G\nadd in.syx 1 \xC2\x9B"
                   "2J\n")},
         "expected key=value, not \"\\u009B2J\""},
        {"an input name", {"build", dir / "o.K1", esc_name}, "^[[2J^[]0;PWNED^G.syx"},
        {"an input name with a raw 8-bit CSI",
         {"build", dir / "o.K1",
          dir / "\x9b"
                "2J.syx"},
         "\\x9B2J.syx"},
        {"an unknown option", {"build", dir / "o.K1", "--" + osc_title}, "--^[]0;PWNED^G"},
        {"an unknown command", {osc_title}, "unknown command \"^[]0;PWNED^G\""},
        {"a --format value", {"list", dir / "lib.K1", "--format", osc_title}, "not \"^[]0;"},
        {"a --channel value",
         {"export", dir / "lib.K1", dir / "x.syx", "--channel", osc_title},
         "not \"^[]0;"},
        {"a --baud value", {"fetch", dir / "f.K1", "--baud", osc_title}, "not \"^[]0;"},
        {"a --group value",
         {"export", dir / "lib.K1", dir / "x.syx", "--group", osc_title},
         "no group named \"^[]0;PWNED^G\""},
        {"a library name", {"list", esc_name}, "^[[2J^[]0;PWNED^G.syx: No such file"},
        {"an output that exists", {"build", dir / "lib.K1", dir / "in.syx"}, "lib.K1 exists"},
        {"a send --to value",
         {"send", dir / "lib.K1", "--group", "in", "--to", osc_title, "--dry-run"},
         "not \"^[]0;"},
        {"a send --channel value",
         {"send", dir / "lib.K1", "--group", "in", "--channel", osc_title, "--dry-run"},
         "not \"^[]0;"},
        {"a send --group value",
         {"send", dir / "lib.K1", "--group", osc_title, "--dry-run"},
         "no group named \"^[]0;PWNED^G\""},
        {"a detect --baud value", {"detect", "--baud", osc_title}, "not \"^[]0;"},
        {"a dupes --format value", {"dupes", dir / "lib.K1", "--format", osc_title}, "not \"^[]0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::Run r = run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        EXPECT_EQ(raw_control(r.err), std::string::npos) << r.err;
    }

    // The lines of a success and of check name the file the same way.
    fixtures::Run built = run({"build", dir / ("new" + osc_title + ".K1"), dir / "in.syx"});
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_NE(built.err.find("new^[]0;PWNED^G.K1: 1 patch in 1 group"), std::string::npos)
        << built.err;
    EXPECT_EQ(raw_control(built.err), std::string::npos);
    const std::string odd = dir / ("bad" + osc_title + ".K1");
    std::filesystem::rename(dir / "bad.K1", odd);
    fixtures::Run checked = run({"check", odd});
    EXPECT_NE(checked.out.find("bad^[]0;PWNED^G.K1: not a valid library"), std::string::npos)
        << checked.out;
    EXPECT_EQ(raw_control(checked.out), std::string::npos);

    // So do export's line once it has written the file, and the dry run's backup name.
    fixtures::Run exported = run({"export", dir / "lib.K1", dir / ("out" + osc_title + ".syx")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.err.find("out^[]0;PWNED^G.syx: 1 patch for slots IA1"), std::string::npos)
        << exported.err;
    EXPECT_EQ(raw_control(exported.err), std::string::npos);
    fixtures::Run dry = run({"send", dir / "lib.K1", "--group", "in", "--dry-run", "--backup",
                             dir / ("b" + osc_title + ".syx")});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("backup of INT I to " + dir / "b^[]0;PWNED^G.syx"), std::string::npos)
        << dry.out;
    EXPECT_EQ(raw_control(dry.out), std::string::npos);
}

// The simulated K1 echoes its options in its messages too.
TEST(ToolMessages, K1simMessagesSpellOutControlBytes) {
    ScratchDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--" + osc_title},
                                                 {"--think", osc_title},
                                                 {"--load", dir / (osc_title + ".syx")}}) {
        Child c = run_binary(K1SIM_BINARY, args, "/dev/null", dir.path().string());
        ASSERT_FALSE(c.hung);
        EXPECT_NE(c.status, 0);
        EXPECT_NE(c.err.find("^[]0;PWNED^G"), std::string::npos) << c.err;
        EXPECT_EQ(raw_control(c.err), std::string::npos) << c.err;
    }
}

// corvane's own usage error echoes the option it did not know.
TEST(ToolMessages, CorvaneUsageErrorSpellsOutControlBytes) {
    ScratchDir dir;
    Child c = run_binary(CORVANE_BINARY, {"--" + osc_title}, "/dev/null", dir.path().string());
    ASSERT_FALSE(c.hung);
    EXPECT_EQ(c.status, 2);
    EXPECT_NE(c.err.find("--^[]0;PWNED^G"), std::string::npos) << c.err;
    EXPECT_EQ(raw_control(c.err), std::string::npos) << c.err;
}
