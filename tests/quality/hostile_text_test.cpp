// Text from a library file or the command line reaches the terminal only as glyphs: control
// bytes and escape sequences in a file name, a title, group and patch names or comments are
// shown as their code page 437 characters and never sent raw, so a crafted library cannot
// retitle, clear, query or ring the terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane_test.hpp"

using namespace e2e;
using testing_support::cp437_to_utf8;
using testing_support::PtyHarness;

namespace {

// Each payload is a sequence a terminal acts on, marked "QZ" so that the program's own output
// (which is full of escape sequences) can never contain it by chance.
const std::string osc_title = "\x1b]0;QZ\x07"; // sets the window title, then BEL
const std::string dcs = "\x1bPQZ\x1b\\";       // device control string
const std::string csi_c1 = "\x9b"
                           "5nQZ";             // 8-bit CSI: a status report request
const std::string csi_clear = "\x1b[2JQZ\r\n"; // clears the screen, then a line break
const std::string bell_nul = std::string("QZ\x07\x00\x08", 5);

bool sent_raw(const PtyHarness& h, const std::string& payload) {
    return h.output().find(payload) != std::string::npos;
}

bool on_screen(const PtyHarness& h, const std::string& cp437) {
    return h.screen_text().find(cp437_to_utf8(cp437)) != std::string::npos;
}

class HostileText : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto why = corvane_unavailable()) GTEST_SKIP() << *why;
    }
    ScratchDir dir;
};

TEST_F(HostileText, LibraryTextAndFileNameAreShownAsGlyphs) {
    Library lib;
    lib.title = "T" + osc_title + csi_clear + "E";
    lib.groups.push_back(Group{dcs, {Patch{.name = osc_title + "A", .comment = csi_c1 + "!"}}});
    lib.groups.push_back(Group{bell_nul, {Patch{.name = csi_c1 + "B", .comment = dcs + "!"}}});
    const std::string file_name = "x" + osc_title + ".K1";
    dir.write(file_name, lib.file_bytes());

    PtyHarness h(corvane(dir.path(), {file_name}));
    h.wait_ready();
    // The title screen: file name and library title.
    EXPECT_TRUE(on_screen(h, file_name)) << h.dump();
    EXPECT_TRUE(on_screen(h, lib.title)) << h.dump();
    h.type("1");
    h.wait_ready();
    h.key("Enter");
    h.wait_ready();
    // The browser: the first group's heading and patch, and the second group in the group box.
    EXPECT_TRUE(on_screen(h, dcs)) << h.dump();
    EXPECT_TRUE(on_screen(h, osc_title + "A")) << h.dump();
    EXPECT_TRUE(on_screen(h, csi_c1 + "!")) << h.dump();
    EXPECT_TRUE(on_screen(h, "QZ\x07")) << h.dump();
    h.key("Down");
    h.wait_ready();
    EXPECT_TRUE(on_screen(h, csi_c1 + "B")) << h.dump();
    EXPECT_TRUE(on_screen(h, dcs + "!")) << h.dump();
    h.key("Esc");
    h.wait_ready();
    h.key("Esc");
    EXPECT_EQ(h.wait_exit(), 0);

    for (const std::string& p : {osc_title, dcs, csi_c1, csi_clear, std::string("QZ\x07")})
        EXPECT_FALSE(sent_raw(h, p)) << "sent raw: " << cp437_to_utf8(p);
    EXPECT_EQ(h.bells(), 0) << "a BEL byte from the library reached the terminal";
}

TEST_F(HostileText, ReportsNameTheFileInGlyphs) {
    // A missing file and an invalid one: both messages are left on the shell's own screen.
    const std::string missing = "no" + csi_clear + osc_title;
    const std::string invalid = "bad" + dcs + ".K1";
    dir.write(invalid, "not a library");
    struct Case {
        std::string arg, shown;
    };
    const Case cases[] = {
        {missing, missing + ".K1 -- missing file."},
        {invalid, invalid + " -- data file contents not valid for Corvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(cp437_to_utf8(c.arg));
        PtyHarness h(corvane(dir.path(), {c.arg}));
        EXPECT_EQ(h.wait_exit(), 1);
        const std::vector<std::string> lines = h.normal_screen_lines();
        bool found = false;
        for (const std::string& l : lines)
            found |= l.find(cp437_to_utf8(c.shown)) != std::string::npos;
        EXPECT_TRUE(found) << h.dump();
        for (const std::string& p : {osc_title, dcs, csi_clear})
            EXPECT_FALSE(sent_raw(h, p)) << "sent raw: " << cp437_to_utf8(p);
    }
}

} // namespace
