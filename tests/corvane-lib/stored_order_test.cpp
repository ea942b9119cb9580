// What `build` stores beyond the patch data: groups in ascending attack, the origin slot as the
// comment, group names a user can tell apart, and the slots an export addresses.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "group_names.hpp"
#include "library_file.hpp"
#include "library_rules.hpp"
#include "text.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Group g's patches in list order as "name att comment", trimmed.
std::vector<std::string> group_rows(const corvlib::LibraryView& lib, int g) {
    std::vector<std::string> out;
    for (int pos = lib.group_start[g]; pos < lib.group_start[g + 1]; ++pos) {
        const corvlib::Entry& e = lib.records[lib.patch_index[pos]];
        out.push_back(corvlib::right_trim(corvlib::right_trim(e.name) + " " +
                                          std::to_string(e.att) + " " + e.comment));
    }
    return out;
}

// One sounding source whose attack time is `attack`, full sustain: its attack measure is
// 100 - attack.
Bytes dump(const std::string& name, int attack, int slot) {
    return midi::k1::single_dump(patch(name, {Src{.attack = attack}, Src{.level = 0}}), slot, 1);
}

} // namespace

TEST(StoredOrder, GroupsAreStoredInAscendingAttackTiesAsTheyCame) {
    ScratchDir dir;
    write_file(dir / "mixed.syx", cat({dump("A", 50, 0), dump("B", 100, 1), dump("C", 50, 2),
                                       dump("D", 80, 3), dump("E", 100, 4)}));
    write_file(dir / "other.syx", cat({dump("F", 0, 5), dump("G", 90, 6)}));
    auto r = run({"build", dir / "out.K1", dir / "mixed.syx", dir / "other.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = read_lib(dir / "out.K1");
    ASSERT_EQ(lib.group_count, 2);
    EXPECT_EQ(group_rows(lib, 1),
              (std::vector<std::string>{"B 0 from IA2", "E 0 from IA5", "D 20 from IA4",
                                        "A 50 from IA1", "C 50 from IA3"}));
    // Groups keep their order and their patches; only the order inside each changes.
    EXPECT_EQ(group_rows(lib, 2), (std::vector<std::string>{"G 10 from IA7", "F 100 from IA6"}));
    // The list is ordered, the records are not: they stay as they came, so that sending a
    // group puts each patch back in the slot order it was read in.
    const std::string came_in = "ABCDEFG";
    for (int r = 1; r <= lib.patch_count; ++r)
        EXPECT_EQ(lib.records[r].name.substr(0, 1), came_in.substr(r - 1, 1)) << r;

    // A manifest's att counts as the browser shows it, up to 255: 200 goes last, not first.
    write_text(dir / "m.txt", "group G\n"
                              "add mixed.syx 1 att=200\n"
                              "add other.syx\n"
                              "add mixed.syx 2-3\n");
    r = run({"build", dir / "m.K1", "--manifest", dir / "m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(group_rows(read_lib(dir / "m.K1"), 1),
              (std::vector<std::string>{"B 0 from IA2", "G 10 from IA7", "C 50 from IA3",
                                        "F 100 from IA6", "A 200 from IA1"}));
}

TEST(StoredOrder, CommentsNameTheSlotEachPatchCameFrom) {
    ScratchDir dir;
    Bytes nowhere = midi::k1::single_dump(simple("Nowhere"), 5, 1);
    nowhere[6] = 0x05; // a memory byte that is neither the internal memory nor the card
    write_file(dir / "mixed.syx",
               cat({midi::k1::single_dump(simple("First"), 0, 1),
                    midi::k1::single_dump(simple("Last int"), 63, 1),
                    midi::k1::single_dump(simple("Card"), 64, 1),
                    midi::k1::single_dump(simple("Card last"), 127, 1), nowhere}));
    write_file(dir / "lower.syx", block_of("L", 96)); // eA1..eD8
    auto r = run({"build", dir / "out.K1", dir / "mixed.syx", dir / "lower.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = read_lib(dir / "out.K1");
    EXPECT_EQ(
        group_rows(lib, 1),
        (std::vector<std::string>{"First 100 from IA1", "Last int 100 from iD8",
                                  "Card 100 from EA1", "Card last 100 from eD8", "Nowhere 100"}));
    ASSERT_EQ(lib.group_count, 2);
    EXPECT_EQ(lib.records[lib.patch_index[lib.group_start[2]]].comment, "from eA1    ");
    EXPECT_EQ(lib.records[lib.patch_index[lib.group_start[3] - 1]].comment, "from eD8    ");

    // A manifest comment wins wherever it is given; where none is, the origin shows.
    write_text(dir / "m.txt", "group G\n"
                              "add mixed.syx 1 comment=\"my own\"\n"
                              "add mixed.syx 2-3\n"
                              "set mixed.syx 3 comment=\"\"\n");
    r = run({"build", dir / "m.K1", "--manifest", dir / "m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(group_rows(read_lib(dir / "m.K1"), 1),
              (std::vector<std::string>{"First 100 my own", "Last int 100 from iD8", "Card 100"}));
}

TEST(StoredOrder, GroupNamesComeFromThePartThatDiffers) {
    const struct {
        std::vector<std::string> stems;
        std::set<std::string> taken;
        std::vector<std::string> names;
    } cases[] = {
        // The pair, once "KawaiK" and "Kawai2".
        {{"KawaiK1.iD8.RimSnare", "KawaiK1.init"}, {}, {"iD8.Ri", "init  "}},
        {{"K1 Factory Bank A", "K1 Factory Bank B", "Drums"}, {}, {"A     ", "B     ", "Drums "}},
        // Only names that would look alike change; shared words come off until they differ.
        {{"K1.Bank.A1", "K1.Bank.A2", "K1.Drums"}, {}, {"A1    ", "A2    ", "K1.Dru"}},
        {{"Set.Bank.A1", "Set.Bank.A2", "Set.Bass"}, {}, {"A1    ", "A2    ", "Bass  "}},
        {{"My-Patches_01", "My-Patches_02"}, {}, {"01    ", "02    "}},
        {{"Caf\x82 Set 1", "Caf\x82 Set 2"}, {}, {"1     ", "2     "}},
        // A name that is all shared words keeps them.
        {{"KawaiK1", "KawaiK1.init"}, {}, {"KawaiK", "init  "}},
        // No shared whole word: numbered as before.
        {{"strings1", "strings2", "strings3", "b"}, {}, {"string", "strin2", "strin3", "b     "}},
        {{"bank", "bank"}, {}, {"bank  ", "bank2 "}},
        // Names that differ within six characters stay as they are.
        {{"Piano", "Piano_2", "Organ"}, {}, {"Piano ", "Piano_", "Organ "}},
        // A manifest's group names are taken first.
        {{"KawaiK1.iD8", "KawaiK1.init"}, {"init  "}, {"iD8   ", "init2 "}},
        {{"stdin"}, {}, {"stdin "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stems[0]);
        EXPECT_EQ(corvlib::group_names_for(c.stems, c.taken), c.names);
    }
    EXPECT_EQ(corvlib::file_stem("/x/y.z/KawaiK1.iD8.RimSnare.syx"), "KawaiK1.iD8.RimSnare");
    EXPECT_EQ(corvlib::file_stem(".syx"), ".syx");
    EXPECT_EQ(corvlib::file_stem("-"), "stdin");

    // Through build, with the files of the example.
    ScratchDir dir;
    write_file(dir / "KawaiK1.iD8.RimSnare.syx", midi::k1::single_dump(simple("Rim"), 63, 1));
    write_file(dir / "KawaiK1.init.syx", midi::k1::single_dump(simple("Init"), 0, 1));
    auto r =
        run({"build", dir / "out.K1", dir / "KawaiK1.iD8.RimSnare.syx", dir / "KawaiK1.init.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = read_lib(dir / "out.K1");
    EXPECT_EQ(lib.group_names, (std::vector<std::string>{"", "iD8.Ri", "init  "}));
}

TEST(StoredOrder, ExportNamesTheSlotsItsFileOverwrites) {
    const struct {
        std::size_t count;
        const char* slots;
    } cases[] = {{0, ""},         {1, "IA1"},       {8, "IA1-IA8"},  {33, "IA1-iA1"},
                 {64, "IA1-iD8"}, {128, "IA1-eD8"}, {200, "IA1-eD8"}};
    for (const auto& c : cases) EXPECT_EQ(corvlib::export_slots(c.count), c.slots) << c.count;
    EXPECT_EQ(corvlib::origin_comment(0), "from IA1    ");
    EXPECT_EQ(corvlib::origin_comment(-1), "            ");
}
