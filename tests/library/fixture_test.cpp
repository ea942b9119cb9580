// The fixture maker itself: the text form, the default K1 single and stored patch data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "library/library.hpp"
#include "support/fixture.hpp"

namespace {

using namespace testing_support;

// Both descriptions go through library_bytes and the results are compared as file bytes, so a
// parser that dropped or altered a field reaching the file would show here.
TEST(FixtureText, GivesTheSameBytesAsTheDescriptionInCode) {
    const std::string text =
        "# brass first\n"
        "title \"  Two groups  \"\n"
        "group Brass\n"
        "patch \"Trumpet 1\" att=80 sus=50 tun=-3 prim=82 sec=78 comment=\"a \\\"b\\\"\"\n"
        "patch Horn tunbyte=0 prim=256 sec=256\r\n"
        "\n"
        "group Keys\n"
        "patch \"\\x01Pi\\\\ano\" att=255 sus=0\n";
    Fixture f;
    f.title = "  Two groups  ";
    f.groups.push_back(FixtureGroup{"Brass", {}});
    f.groups[0].patches.push_back(FixturePatch{.name = "Trumpet 1",
                                               .att = 80,
                                               .sus = 50,
                                               .tun = -3,
                                               .prim = 82,
                                               .sec = 78,
                                               .comment = "a \"b\""});
    // tun_byte gives the stored byte itself, where tun takes a signed value; 256 is the highest
    // wave number the text form accepts.
    f.groups[0].patches.push_back(
        FixturePatch{.name = "Horn", .tun_byte = 0, .prim = 256, .sec = 256});
    f.groups.push_back(FixtureGroup{"Keys", {}});
    f.groups[1].patches.push_back(FixturePatch{.name = "\x01Pi\\ano", .att = 255, .sus = 0});

    std::string error;
    auto parsed = parse_fixture_text(text, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(library_bytes(*parsed), library_bytes(f));
}

TEST(FixtureText, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The numeric cases sit just past a limit (256, 128, 0), except 1x, which starts with a valid
    // number and shows that the whole value must parse.
    const Case cases[] = {
        {"patch x\n", "line 1: patch before any group"},
        {"group g\npatch x att=256\n", "line 2: att must be 0..255"},
        {"group g\npatch x tun=128\n", "line 2: tun must be -128..127"},
        {"group g\npatch x prim=0\n", "line 2: prim must be 1..256"},
        {"group g\npatch x sec=1x\n", "line 2: sec must be 1..256"},
        {"group g\npatch x volume=3\n", "line 2: unknown field \"volume\""},
        {"group g\npatch x att\n", "line 2: expected att=value"},
        {"group g\npatch \"x\n", "line 2: unterminated quoted text"},
        {"bank g\n", "line 1: unknown word \"bank\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_fixture_text(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(FixtureSingle, IsA7BitK1SingleWithItsNameAndWaves) {
    const std::string d = k1_single("Bell  Pad", 209, 3);
    // Fatal on a mismatch, because the checks below index into the record.
    ASSERT_EQ(d.size(), 87u);
    EXPECT_EQ(d.substr(0, 10), "Bell  Pad ");
    for (char c : d) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    // The K1 splits a wave number over a low-7-bit byte and bit 0 of the source's flag byte.
    auto wave = [&](int s) { return (((d[35 + s] & 1) << 7) | d[31 + s]) + 1; };
    // Wave 209 is stored as 208, which is 128 + 80: flag bit 1 and low byte 80, so (128 | 80) + 1
    // gives 209 back. Wave 3 leaves the flag bit 0.
    EXPECT_EQ(wave(0), 209);
    EXPECT_EQ(wave(1), 3);
    EXPECT_EQ(d[22], 0); // no source muted
}

TEST(FixtureSingle, RealPatchDataIsStoredByteForByte) {
    const std::filesystem::path dump =
        std::filesystem::path(CORVANE_TESTDATA_DIR) / "KawaiK1.iD8.RimSnare.syx";
    std::ifstream in(dump, std::ios::binary);
    if (!in) GTEST_SKIP() << "real K1 dump not found at " << dump;
    const std::string syx(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(syx.size(), 97u);
    // Drops the 8 bytes ahead of the patch data and the 2 after it: 8 + 87 + 2 = 97.
    const std::string data = syx.substr(8, 87);

    Fixture f;
    f.groups.push_back(FixtureGroup{
        "Drums", {FixturePatch{.name = "Other"}, FixturePatch{.name = "Rim+Snare", .data = data}}});
    library::Library lib;
    load_fixture(lib, f);
    std::string record(87, '\0');
    // The real patch is second in the list, so its record starts at 87, after one whole record.
    ASSERT_TRUE(lib.file.read_at(87, record.data(), 87));
    EXPECT_EQ(record, data);
}

TEST(FixtureRandom, IsSoundAndRepeatable) {
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        RandomFixtureOptions options;
        // Patch counts stay within 0..59 and group counts within 1..9. Seed 0 asks for no patches
        // but one group, the empty edge; seed 17 asks for 59 patches in 9 groups.
        options.patches = static_cast<int>(seed * 7 % 60);
        options.groups = static_cast<int>(seed % 9) + 1;
        const Fixture f = random_fixture(seed, options);
        EXPECT_EQ(library_bytes(f), library_bytes(random_fixture(seed, options)));
        library::Library lib;
        load_fixture(lib, f); // refuses anything unsound
        EXPECT_EQ(lib.patch_count, options.patches);
    }
}

} // namespace
