// Slot names and patch rows, checked against the documented values.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "library/library.hpp"

namespace {

using library::Library;

TEST(SlotText, NamesEverySlotBoundary) {
    struct Case {
        int slot;
        const char* text;
    };
    // Each letter I, i, E, e covers 32 slots, each bank A to D eight of them, and the digit runs
    // from 1 to 8. Slot 40 is 8 into the i block, so it starts bank B: iB1. The rows sit on both
    // sides of these boundaries.
    const Case cases[] = {
        {0, "IA1"},  {1, "IA2"},  {7, "IA8"},  {8, "IB1"},  {15, "IB8"}, {16, "IC1"}, {31, "ID8"},
        {32, "iA1"}, {40, "iB1"}, {63, "iD8"}, {64, "EA1"}, {95, "ED8"}, {96, "eA1"}, {127, "eD8"},
    };
    for (const Case& c : cases) EXPECT_EQ(library::slot_text(c.slot), c.text) << c.slot;
}

TEST(SlotText, EverySlotIsThreeCharactersAndUnique) {
    std::set<std::string> seen;
    for (int slot = 0; slot < 128; ++slot) {
        std::string t = library::slot_text(slot);
        // Fatal, because the lines below read the third character.
        ASSERT_EQ(t.size(), 3u);
        // Digits 0 and 9 are what an error of one in either direction would give.
        EXPECT_NE(t[2], '0');
        EXPECT_NE(t[2], '9');
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 128u);
}

TEST(SlotText, OutOfRangeNeverIndexesPastTheLetters) {
    // Only the length is promised for a slot outside 0 to 127, not the text. The large values are
    // the ends of the 16-bit range.
    for (int slot : {-1, 128, 32767, -32768}) EXPECT_EQ(library::slot_text(slot).size(), 3u);
}

// Holds the stored bytes, not the values shown. The name and comment must have exactly the lengths
// noted, since records are joined without separators and one short text would shift everything
// behind it.
struct Rec {
    std::string name; // 10 bytes
    int att, sus, tun_byte, prim_byte, sec_byte;
    std::string comment; // 12 bytes
};

// One group, list position i shows record i.
Library memory_library(const std::vector<Rec>& recs) {
    Library lib;
    const int m = static_cast<int>(recs.size());
    lib.patch_count = m;
    lib.group_count = 1;
    // List positions count from 1, so entry 0 is only a filler.
    lib.patch_index.push_back(0);
    for (int i = 1; i <= m; ++i) lib.patch_index.push_back(static_cast<std::int16_t>(i));
    // Group 1 starts at position 1, and the last entry, m + 1, marks where it ends.
    lib.group_start = {0, 1, m + 1};
    lib.group_names = {"", "Group "};
    lib.group_needs_sort = {false, false};
    // The block is stored by column, not by record: all names, then all att bytes, and so on.
    std::string cols[7];
    for (const Rec& r : recs) {
        cols[0] += r.name;
        cols[1] += static_cast<char>(r.att);
        cols[2] += static_cast<char>(r.sus);
        cols[3] += static_cast<char>(r.tun_byte);
        cols[4] += static_cast<char>(r.prim_byte);
        cols[5] += static_cast<char>(r.sec_byte);
        cols[6] += r.comment;
    }
    for (const std::string& c : cols) lib.column_block += c;
    // Running sums of the column widths 10, 1, 1, 1, 1, 1 and 12, times the record count. Two
    // records give 0, 20, 22, 24, 26, 28, 30 and 54, the last being the end of the block. The
    // order must match the one in which the columns were filled.
    lib.column_offset = {0, 10 * m, 11 * m, 12 * m, 13 * m, 14 * m, 15 * m, 27 * m};
    return lib;
}

// Entry w (1..256) reads "w<number>" padded to 17; waves 10 and 11 share a name on purpose.
std::string synthetic_wave_names() {
    std::string names;
    for (int w = 1; w <= 256; ++w) {
        std::string n = (w == 11) ? "w10" : "w" + std::to_string(w);
        // The fixed width is what lets wave w be found at (w - 1) * 17.
        n.resize(17, ' ');
        names += n;
    }
    return names;
}

TEST(PatchRowText, LaysOutTheFieldsAtTheirColumns) {
    const std::string waves = synthetic_wave_names();
    Library lib = memory_library({{"Trumpet 1 ", 80, 50, 128, 81, 77, "bright brass"}});
    const std::string row = library::patch_row_text(lib, waves, 1);
    // The widths add up to 80: 10 for the name, three numbers of 4, two waves of 22 (a number of
    // 4, a point and a name of 17), a blank, 12 for the comment and a last blank. Bytes 81 and 77
    // show as waves 82 and 78.
    const std::string expected = std::string("Trumpet 1 ") + "  80" + "  50" + "    " +
                                 "  82.w82              " + "  78.w78              " + " " +
                                 "bright brass" + " ";
    ASSERT_EQ(row.size(), 80u);
    EXPECT_EQ(row, expected);
}

TEST(PatchRowText, FieldEdges) {
    const std::string waves = synthetic_wave_names();
    struct Case {
        const char* what;
        Rec rec;
        std::size_t col; // 1-based start column
        std::string text;
    };
    const std::string blank_comment(12, ' ');
    const std::string name = "Patch     ";
    // The tun byte is stored 128 too high, so 127 shows as -1 and 0 as -128, which uses all four
    // columns. Wave bytes show one higher. The secondary wave is blanked when the numbers are
    // equal, not the names: bytes 9 and 10 are both called w10 and both appear.
    const Case cases[] = {
        {"tun byte 128 is no difference", {name, 1, 1, 128, 0, 1, blank_comment}, 19, "    "},
        {"tun byte 127", {name, 1, 1, 127, 0, 1, blank_comment}, 19, "  -1"},
        {"tun byte 0 fills the field", {name, 1, 1, 0, 0, 1, blank_comment}, 19, "-128"},
        {"tun byte 255", {name, 1, 1, 255, 0, 1, blank_comment}, 19, " 127"},
        {"tun byte 129", {name, 1, 1, 129, 0, 1, blank_comment}, 19, "   1"},
        {"att 0", {name, 0, 1, 128, 0, 1, blank_comment}, 11, "   0"},
        {"att 255", {name, 255, 1, 128, 0, 1, blank_comment}, 11, " 255"},
        {"sus 0", {name, 1, 0, 128, 0, 1, blank_comment}, 15, "   0"},
        {"sus 255", {name, 1, 255, 128, 0, 1, blank_comment}, 15, " 255"},
        {"wave byte 0 is wave 1",
         {name, 1, 1, 128, 0, 1, blank_comment},
         23,
         "   1.w1               "},
        {"wave byte 255 is wave 256, the last name",
         {name, 1, 1, 128, 255, 1, blank_comment},
         23,
         " 256.w256             "},
        {"secondary wave 256",
         {name, 1, 1, 128, 0, 255, blank_comment},
         45,
         " 256.w256             "},
        {"equal waves blank the secondary",
         {name, 1, 1, 128, 42, 42, blank_comment},
         45,
         std::string(22, ' ')},
        {"same name, different numbers: both shown",
         {name, 1, 1, 128, 9, 10, blank_comment},
         23,
         "  10.w10                11.w10               "},
    };
    for (const Case& c : cases) {
        Library lib = memory_library({c.rec});
        const std::string row = library::patch_row_text(lib, waves, 1);
        ASSERT_EQ(row.size(), 80u) << c.what;
        EXPECT_EQ(row.substr(c.col - 1, c.text.size()), c.text) << c.what;
    }
}

TEST(PatchRowText, NamesAndCommentsByteForByte) {
    const std::string waves = synthetic_wave_names();
    // The length is given so that the bytes are taken by count: the first ten of the literal here,
    // and in the comment below a zero byte that would otherwise end the text.
    const std::string name("\x01 a\xff  b\x1b[2J", 10);
    const std::string comment(" \x00lead  \xb0\xdb \x7f", 12);
    Library lib = memory_library({{name, 1, 1, 128, 0, 1, comment}});
    const std::string row = library::patch_row_text(lib, waves, 1);
    ASSERT_EQ(row.size(), 80u);
    EXPECT_EQ(row.substr(0, 10), name);
    EXPECT_EQ(row.substr(66, 1), " ");
    EXPECT_EQ(row.substr(67, 12), comment);
    EXPECT_EQ(row.substr(79, 1), " ");
}

TEST(PatchRowText, ShowsTheRecordAtTheListPosition) {
    const std::string waves = synthetic_wave_names();
    const std::string c(12, ' ');
    Library lib =
        memory_library({{"First     ", 1, 2, 128, 0, 1, c}, {"Second    ", 3, 4, 128, 5, 6, c}});
    // With the two entries swapped, position and record number differ, so a row that skipped
    // patch_index would show the wrong patch.
    std::swap(lib.patch_index[1], lib.patch_index[2]);
    EXPECT_EQ(library::patch_row_text(lib, waves, 1).substr(0, 18), "Second       3   4");
    EXPECT_EQ(library::patch_row_text(lib, waves, 2).substr(0, 18), "First        1   2");
}

} // namespace
