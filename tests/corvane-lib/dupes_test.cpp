// Patches with the same sound under other names: `build --skip-duplicates` keeps the first of
// each, `dupes` lists every set of them.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "library_file.hpp"
#include "text.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// `base` under another name.
library::PatchRecord renamed(library::PatchRecord base, const std::string& name) {
    // The name fills the first ten bytes: a shorter one is padded with blanks, a longer one is
    // cut. The bytes from 10 on stay as they were, which is what makes the copy the same sound.
    for (int i = 0; i < 10; ++i)
        base[i] = static_cast<std::uint8_t>(i < static_cast<int>(name.size()) ? name[i] : ' ');
    return base;
}

// Slots count up from 0 in each call, so the first patch of every file is later listed as "from
// IA1", the second as "from IA2" and so on.
Bytes dumps(std::initializer_list<library::PatchRecord> patches) {
    Bytes out;
    int slot = 0;
    for (const library::PatchRecord& p : patches) {
        Bytes m = midi::k1::single_dump(p, slot++, 1);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

// Walks the groups from 1 and goes through patch_index to reach each record, so the result follows
// the listing and not the order of the records. An unreadable library gives an empty list, which
// fails the caller's comparison instead of dereferencing nothing.
std::vector<std::string> names_in_list_order(const std::string& path) {
    std::string why;
    auto lib = corvlib::read_library(read_file(path), why);
    EXPECT_TRUE(lib) << why;
    std::vector<std::string> out;
    if (!lib) return out;
    for (int g = 1; g <= lib->group_count; ++g)
        for (int pos = lib->group_start[g]; pos < lib->group_start[g + 1]; ++pos)
            out.push_back(corvlib::right_trim(lib->group_names[g]) + ":" +
                          corvlib::right_trim(lib->records[lib->patch_index[pos]].name));
    return out;
}

} // namespace

class Dupes : public ::testing::Test {
  protected:
    // Eight patches with four sounds: Piano three times, Organ twice, Bass twice and the louder
    // Piano once. The counts expected in both tests follow from this, so a change here changes
    // them all.
    void SetUp() override {
        const library::PatchRecord x = simple("Piano", 10), y = simple("Organ", 20),
                                   z = simple("Bass", 30);
        library::PatchRecord louder = x;
        // Byte 10 is the first after the name. The patch is still called Piano, so it also shows
        // that equal names alone do not make a duplicate.
        louder[10] = 81; // one byte of sound apart: a sound of its own
        write_file(dir / "a.syx", dumps({x, y, renamed(x, "Piano copy"), louder}));
        write_file(dir / "b.syx", dumps({renamed(y, "Organ 2"), z, x}));
        write_file(dir / "c.syx", dumps({renamed(z, "Bass again")}));
    }
    ScratchDir dir;
};

TEST_F(Dupes, SkipDuplicatesKeepsTheFirstOfEachSound) {
    // Without the option all eight are kept and duplicates are not mentioned.
    auto r = run({"build", dir / "all.K1", dir / "a.syx", dir / "b.syx", dir / "c.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("duplicate"), std::string::npos) << r.err;
    EXPECT_EQ(names_in_list_order(dir / "all.K1").size(), 8u);

    r = run({"build", dir / "one.K1", "--skip-duplicates", dir / "a.syx", dir / "b.syx",
             dir / "c.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Left out are Piano copy from a, Organ 2 and Piano from b, and Bass again from c. That
    // empties c, so its group goes too and 8 - 4 = 4 patches remain in two groups.
    EXPECT_NE(r.err.find("corvane-lib: 4 duplicates left out\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning: group \"c\" left out: every patch of it is a duplicate"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("one.K1: 4 patches in 2 groups"), std::string::npos) << r.err;
    // The second a:Piano is the louder one.
    EXPECT_EQ(names_in_list_order(dir / "one.K1"),
              (std::vector<std::string>{"a:Piano", "a:Organ", "a:Piano", "b:Bass"}));

    // A manifest's groups come first, so theirs are the patches kept.
    write_text(dir / "m.txt", "group Mine\nadd b.syx 1\n");
    // The manifest takes only patch 1 of b.syx, Organ 2, and a.syx adds four more. Organ now
    // repeats Organ 2 and Piano copy repeats Piano, so two of the five go; Bass was never added.
    r = run(
        {"build", dir / "m.K1", "--skip-duplicates", "--manifest", dir / "m.txt", dir / "a.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("2 duplicates left out"), std::string::npos) << r.err;
    EXPECT_EQ(names_in_list_order(dir / "m.K1"),
              (std::vector<std::string>{"Mine:Organ 2", "a:Piano", "a:Piano"}));
}

TEST_F(Dupes, ListsEverySetWithGroupsAndPositions) {
    ASSERT_EQ(run({"build", dir / "all.K1", dir / "a.syx", dir / "b.syx", dir / "c.syx"}).status,
              0);
    auto r = run({"dupes", dir / "all.K1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Sets are numbered by their first member. Positions run on through the whole library, so
    // group b begins at 5. Record 4, the louder Piano, shares its sound with none and is missing
    // from the table.
    EXPECT_EQ(r.out, "set\tgroup\tposition\trecord\tname\tcomment\n"
                     "1\ta\t1\t1\tPiano\tfrom IA1\n"
                     "1\ta\t3\t3\tPiano copy\tfrom IA3\n"
                     "1\tb\t7\t7\tPiano\tfrom IA3\n"
                     "2\ta\t2\t2\tOrgan\tfrom IA2\n"
                     "2\tb\t5\t5\tOrgan 2\tfrom IA1\n"
                     "3\tb\t6\t6\tBass\tfrom IA2\n"
                     "3\tc\t8\t8\tBass again\tfrom IA1\n");
    // The sets hold 3 + 2 + 2 = 7 patches. The summary goes to standard error, which leaves the
    // table alone on standard output.
    EXPECT_NE(r.err.find("all.K1: 7 patches share 3 sounds"), std::string::npos) << r.err;

    r = run({"dupes", dir / "all.K1", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1,a,3,3,Piano copy,from IA3\n"), std::string::npos) << r.out;

    // Without duplicates: the heading alone, and a word that says so.
    ASSERT_EQ(
        run({"build", dir / "one.K1", "--skip-duplicates", dir / "a.syx", dir / "b.syx"}).status,
        0);
    // Finding no duplicates is a success, with status 0.
    r = run({"dupes", dir / "one.K1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "set\tgroup\tposition\trecord\tname\tcomment\n");
    EXPECT_NE(r.err.find("no two patches have the same sound"), std::string::npos) << r.err;

    // A wrong command line gives status 2, a file that cannot be used gives 1. For the missing
    // library only its name is checked, not the wording of the reason.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } refusals[] = {
        {{"dupes"}, 2, "dupes needs one library"},
        {{"dupes", dir / "all.K1", "--format", "xml"}, 2, "--format is tsv or csv"},
        {{"dupes", dir / "a.syx"}, 1, "a.syx: not a valid library"},
        {{"dupes", dir / "none.K1"}, 1, "none.K1"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.message);
        r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
