/*
 * Pins the two text tables that make up the resource block, by size and by content. Both are runs
 * of fixed-width entries with no separators, so the checks cut an entry out by its offset, and one
 * missing blank would shift all that follows. The last test joins them: the block is the wave
 * names with the help text straight after.
 */
#include <gtest/gtest.h>

#include "shell/resource_text.hpp"

namespace {

// Numbers count from 1, so wave 13 starts at offset 12 * 17 = 204. Trailing blanks are dropped;
// for an all-blank entry npos + 1 wraps to 0 and the result is empty.
std::string wave(const std::string& table, int number) {
    std::string entry = table.substr(static_cast<std::size_t>(number - 1) * shell::wave_name_width,
                                     shell::wave_name_width);
    return entry.substr(0, entry.find_last_not_of(' ') + 1);
}

TEST(WaveNames, TableHasOneEntryOf17CharactersPerWave) {
    std::string t = shell::wave_names_table();
    ASSERT_EQ(t.size(), 256u * 17u);
    EXPECT_EQ(t.substr(0, 17), "Sin  1           ");
}

// Wave numbers as the K1 counts them (1-based), a few from each numbered run and around its
// edges, where an off-by-one in the run bookkeeping would show.
TEST(WaveNames, EntriesByWaveNumber) {
    std::string t = shell::wave_names_table();
    const std::pair<int, const char*> cases[] = {
        {1, "Sin  1"},
        {9, "Sin  9"},
        {10, "Sin 10"},
        {12, "Sin 12"},
        {13, "Sin 16"},
        {14, "Saw  1"},
        {23, "Saw 10"},
        {32, "Saw 19"},
        {33, "Square 1"},
        {37, "Square 5"},
        {38, "Inverse-Saw"},
        {65, "Hamonica"},
        {133, "Accordian"},
        {204, "Synth 1"},
        {205, "Bass Drum"},
        {229, "Shakuhachi Attack"},
        {242, "Pull Bass Loop"},
        {243, "Omnibus Loop 1"},
        {250, "Omnibus Loop 8"},
        {251, "Ac Snare Rev"},
        {256, "Piano Noise Alt"},
    };
    for (auto [number, name] : cases) EXPECT_EQ(wave(t, number), name) << "wave " << number;
}

TEST(HelpText, EighteenLinesOf80WithRules) {
    std::string h = shell::help_text_table();
    ASSERT_EQ(h.size(), 18u * 80u);
    EXPECT_EQ(h.find('\n'), std::string::npos);
    EXPECT_EQ(h.find('\r'), std::string::npos);
    // 7 + 65 + 8 gives 80 one-byte characters, a full line.
    const std::string rule = std::string(7, ' ') + std::string(65, '\xC4') + std::string(8, ' ');
    for (int line : {1, 4, 16, 18}) EXPECT_EQ(h.substr((line - 1) * 80, 80), rule) << line;
    auto line = [&](int n) { return h.substr(static_cast<std::size_t>(n - 1) * 80, 80); };
    EXPECT_EQ(line(2), "       Patches are sent to the K1 with Program Changes to select them"
                       "           ");
    // The continuation lines are indented under the text of their measure.
    EXPECT_EQ(line(12), std::string(19, ' ') +
                            "sustain level;over 100 means crescendo after attack." +
                            std::string(9, ' '));
    EXPECT_EQ(line(17).substr(0, 70),
              "       For black or white background add /b,/w to the Corvane command.");
}

// 4352 is 256 names of 17 characters and 1440 is 18 lines of 80, so the help text starts at offset
// 4352.
TEST(ResourceBlock, IsWaveNamesThenHelpText) {
    std::string b = shell::resource_block();
    ASSERT_EQ(b.size(), 4352u + 1440u);
    EXPECT_EQ(b.substr(0, 4352), shell::wave_names_table());
    EXPECT_EQ(b.substr(4352), shell::help_text_table());
}

} // namespace
