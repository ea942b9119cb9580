// From generated SysEx to a library and back: build, list, export, check, and the program's own
// loader opening what the tool writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "fixtures.hpp"
#include "library/library.hpp"
#include "library/load_failure.hpp"
#include "platform/exits.hpp"
#include "support/fixture.hpp"
#include "sysex_reader.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// A newline at the end adds no empty entry, so the size is the number of lines printed, header
// included.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Empty fields in the middle are kept by getline, but it reports none after a final separator:
// "a\tb\t" would give two fields, not three.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string f;
    std::istringstream in(line);
    while (std::getline(in, f, sep)) out.push_back(f);
    // Adds that last empty field, so a row with an empty comment still counts its full number of
    // columns. An empty line gives no fields.
    if (!line.empty() && line.back() == sep) out.push_back("");
    return out;
}

// Loads with the program's own loader; the refusal's message when it refuses.
std::optional<std::string> load_refusal(const std::string& path, library::Library& lib) {
    std::string name = path;
    // The loader may refuse with either of two exception types; both carry the message in
    // `detail`, so callers need not tell them apart.
    try {
        library::load_library(lib, name);
    } catch (const library::LoadFailure& e) {
        return e.detail;
    } catch (const platform::ProgramExit& e) {
        return e.detail;
    }
    // Part of opening a library: the tests look into `column_block` after this call, so nullopt
    // has to mean that the list was read too.
    if (!library::read_list(lib)) return "the column block could not be read";
    return std::nullopt;
}

// Leaves bank.syx and drums.syx in `dir`. ASSERT_EQ returns from the function without a value, so
// the function has to be void.
void make_demo_syx(const ScratchDir& dir) {
    std::string cmd = std::string(CORVANE_DEMO_SYX_BINARY) + " " + CORVANE_SOURCE_DIR +
                      "/demo/patches.txt " + dir.path().string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace

TEST(RoundTrip, GeneratedSyxThroughBuildListAndExport) {
    ScratchDir dir;
    make_demo_syx(dir);
    const Bytes bank = read_file(dir / "bank.syx"), drums = read_file(dir / "drums.syx");
    // A block dump is 8 bytes of header, 32 patches of 88 bytes and one closing byte: 8 + 2816 + 1
    // = 2825. A single dump is 8 + 88 + 1 = 97.
    ASSERT_EQ(bank.size(), 2825u);
    ASSERT_EQ(drums.size(), 8u * 97);

    // Each input file becomes a group named after it, in the order given. No --title is passed, so
    // the title is taken from the output name, lib.K1.
    auto r = run({"build", dir / "lib.K1", dir / "bank.syx", dir / "drums.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;

    library::Library lib;
    ASSERT_EQ(load_refusal(dir / "lib.K1", lib), std::nullopt);
    EXPECT_EQ(lib.patch_count, 40);
    EXPECT_EQ(lib.group_count, 2);
    // Group names are stored padded with blanks to six characters.
    EXPECT_EQ(lib.group_names[1], "bank  ");
    EXPECT_EQ(lib.group_names[2], "drums ");
    EXPECT_EQ(lib.library_title, "lib");
    // Each group in ascending attack; each record the 87 bytes of the patch its comment names
    // (the bank's block dump went to IA1-ID8, the drums' single dumps to IA1-IA8), each once.
    // source[g][slot]: group g's patches by the slot their comment names, which is also their
    // record order.
    std::vector<std::vector<library::PatchRecord>> source(3, std::vector<library::PatchRecord>(32));
    // Groups count from 1, so `source` has three entries and leaves the first unused. The start
    // after the last group is one past the last position, here 41, which lets g + 1 work for group
    // 2 as well.
    for (int g = 1; g <= 2; ++g) {
        std::vector<int> atts;
        std::set<int> slots;
        for (int pos = lib.group_start[g]; pos < lib.group_start[g + 1]; ++pos) {
            SCOPED_TRACE("position " + std::to_string(pos));
            // The list order lives in `patch_index` alone: it turns a position into a record
            // number, and both count from 1. Everything read below is found by record number, not
            // by position.
            const int rec_no = lib.patch_index[pos];
            ASSERT_GE(rec_no, lib.group_start[g]) << "a group's records stay together";
            ASSERT_LT(rec_no, lib.group_start[g + 1]) << "a group's records stay together";
            std::string rec(87, '\0');
            // Records lie one after another from the start of the file, 87 bytes each: record 33,
            // the first drum, begins at byte 32 * 87 = 2784.
            ASSERT_TRUE(lib.file.read_at((rec_no - 1) * 87, rec.data(), 87));
            // The comment column has 12 characters for each record, hence the four blanks after a
            // text such as "from IA1" below.
            const std::string comment = lib.column_block.substr(
                static_cast<std::size_t>(lib.column_offset[6]) + (rec_no - 1) * 12, 12);
            int slot = -1;
            for (int s = 0; s < 32; ++s)
                if (comment == "from " + library::slot_text(s) + "    ") slot = s;
            ASSERT_GE(slot, 0) << comment;
            // The insert fails on a slot seen before. With as many patches as slots in a group,
            // this shows that none was taken twice and none lost.
            EXPECT_TRUE(slots.insert(slot).second) << comment;
            const Bytes& src = g == 1 ? bank : drums;
            // Finds the patch in its own input: slot 1 of the bank starts at 8 + 88 = 96, slot 1
            // of the drums at 97 + 8 = 105.
            const std::size_t at = g == 1 ? 8 + slot * 88 : slot * 97 + 8;
            ASSERT_LT(at, src.size());
            EXPECT_EQ(rec, std::string(src.begin() + at, src.begin() + at + 87)) << comment;
            // The name column stands first in the block, ten characters for each record, and
            // repeats the first ten bytes of the record.
            EXPECT_EQ(lib.column_block.substr((rec_no - 1) * 10, 10), rec.substr(0, 10));
            // One byte for each record. The cast keeps a value of 128 or more from turning
            // negative and upsetting the order check.
            atts.push_back(
                static_cast<std::uint8_t>(lib.column_block[lib.column_offset[1] + rec_no - 1]));
            library::PatchRecord single;
            std::copy(rec.begin(), rec.end(), single.begin());
            source[g][static_cast<std::size_t>(slot)] = single;
            // Two orders exist side by side: the records keep the order of the input, and only the
            // index is arranged by attack. The export checks below rest on this.
            EXPECT_EQ(rec_no - lib.group_start[g], slot) << "records stay in slot order";
        }
        EXPECT_TRUE(std::is_sorted(atts.begin(), atts.end())) << "group " << g;
        // Equal values would pass as sorted too, so the first and last must differ for the check
        // above to mean anything.
        EXPECT_NE(atts.front(), atts.back()) << "a fixture that shows no order";
    }

    r = run({"list", dir / "lib.K1"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    // The header and 40 patches.
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0], "group\tposition\trecord\tname\tatt\tsus\ttun\tprimary\tprimary_name\t"
                        "secondary\tsecondary_name\tcomment");
    std::map<std::string, std::vector<std::string>> by_name;
    for (const std::string& l : lines) {
        EXPECT_EQ(split(l, '\t').size(), 12u) << l;
        // Keyed by the name column; the header row lands here too, under "name", and does no harm.
        by_name[split(l, '\t')[3]] = split(l, '\t');
    }
    // The listing drops the blanks that pad the group name in the file.
    EXPECT_EQ(by_name["Grand Pno"][0], "bank");
    EXPECT_EQ(by_name["Grand Pno"][7], "45");
    EXPECT_EQ(by_name["Grand Pno"][11], "from IA1");
    EXPECT_EQ(by_name["Kick Drum"][0], "drums");
    EXPECT_EQ(by_name["Kick Drum"][6], "-12"); // fixed key 48
    EXPECT_EQ(by_name["Kick Drum"][11], "from IA1");

    // The export sends the record order from IA1 on, so each patch goes back to the slot it came
    // from: the bank as one block dump, the drums as single dumps to the slots after it.
    r = run({"export", dir / "lib.K1", dir / "all.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("all.syx: 40 patches for slots IA1-iA8; sending it to a K1 overwrites "
                         "those slots"),
              std::string::npos)
        << r.err;
    const Bytes all = read_file(dir / "all.syx");
    // The first 32 patches fill a bank and go out as one block dump; the 8 left over do not, and
    // follow as single dumps.
    EXPECT_EQ(all.size(), 2825u + 8 * 97);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 2825), fixtures::block_dump(source[1].data(), 0, 1));
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 2825), bank) << "the bank as it was read";
    auto found = corvlib::read_sysex_stream(all);
    ASSERT_EQ(found.patches.size(), 40u);
    // The first 32 have just been compared byte for byte, so only the drums remain. They were read
    // from slots 0 to 7 and now stand at 32 to 39.
    for (int i = 32; i < 40; ++i) {
        EXPECT_EQ(found.patches[i].slot, i);
        EXPECT_EQ(found.patches[i].data, source[2][i - 32]);
    }

    // With a single group exported, the slots count from IA1 again instead of following the bank.
    r = run({"export", dir / "lib.K1", dir / "drums-again.syx", "--group", "drums"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("8 patches for slots IA1-IA8"), std::string::npos) << r.err;
    Bytes want;
    for (int i = 0; i < 8; ++i) {
        // Eight patches are less than a bank, so the file must be eight single dumps in slot order
        // with nothing between them.
        Bytes one = midi::k1::single_dump(source[2][i], i, 1);
        want.insert(want.end(), one.begin(), one.end());
    }
    EXPECT_EQ(read_file(dir / "drums-again.syx"), want);

    r = run({"export", dir / "lib.K1", dir / "bank-ch3.syx", "--group", "bank", "--channel", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The same patches and slots as in the full export; the channel is the one thing changed.
    EXPECT_EQ(read_file(dir / "bank-ch3.syx"), fixtures::block_dump(source[1].data(), 0, 3));
}

TEST(RoundTrip, CountsInTheMessagesAgreeWithTheirNouns) {
    ScratchDir dir;
    make_demo_syx(dir);
    const Bytes drums = read_file(dir / "drums.syx");
    // The first 97 bytes of the drums are one complete single dump, the smallest input that makes
    // a library.
    write_file(dir / "one.syx", Bytes(drums.begin(), drums.begin() + 97));
    auto r = run({"build", dir / "one.K1", dir / "one.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The newline is part of the text searched for: without it, "1 groups" would pass as well.
    EXPECT_NE(r.err.find(": 1 patch in 1 group\n"), std::string::npos) << r.err;
    r = run({"check", dir / "one.K1"});
    EXPECT_NE(r.out.find(": 1 patch in 1 group, title"), std::string::npos) << r.out;
}

TEST(RoundTrip, CommittedDemoLibraryOpens) {
    const std::string demo = std::string(CORVANE_SOURCE_DIR) + "/demo/Public.K1";
    library::Library lib;
    ASSERT_EQ(load_refusal(demo, lib), std::nullopt);
    EXPECT_EQ(lib.patch_count, 40);
    EXPECT_EQ(lib.group_count, 6);
    EXPECT_EQ(lib.group_names[1], "Keys  ");
    EXPECT_EQ(lib.group_names[6], "Drums ");
    // Its first screen agrees with the "Att" mark corvane opens with.
    for (int g = 1; g <= lib.group_count; ++g) {
        // Collected in list order, by way of the index, since the attack column itself is in
        // record order.
        std::vector<int> att;
        for (int pos = lib.group_start[g]; pos < lib.group_start[g + 1]; ++pos)
            att.push_back(static_cast<std::uint8_t>(
                lib.column_block[lib.column_offset[1] + lib.patch_index[pos] - 1]));
        EXPECT_TRUE(std::is_sorted(att.begin(), att.end())) << lib.group_names[g];
    }
    auto r = run({"check", demo});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("40 patches in 6 groups"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(": ok"), std::string::npos) << r.out;
}

// 45 block dumps of 32 patches make 1440, all from one input file and therefore all in group 1,
// which is then sorted as a whole.
TEST(RoundTrip, LibraryOfMoreThan1213PatchesLoadsAndSorts) {
    ScratchDir dir;
    Bytes syx;
    // The running number i * 32 + k gives each patch its own name, and its attack is that number
    // times 37 modulo 101: 0, 37, 74, 10 and so on. The values jump about, so the order of the
    // records does not pass for a sorted list.
    for (int i = 0; i < 45; ++i) {
        std::vector<library::PatchRecord> ps;
        for (int k = 0; k < 32; ++k)
            ps.push_back(patch("P" + std::to_string(i * 32 + k),
                               {Src{.wave = 1 + (k * 7) % 256, .attack = (i * 32 + k) * 37 % 101},
                                Src{.level = 0}}));
        auto b = fixtures::block_dump(ps.data(), 0, 1);
        syx.insert(syx.end(), b.begin(), b.end());
    }
    write_file(dir / "many.syx", syx);
    auto r = run({"build", dir / "many.K1", dir / "many.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    library::Library lib;
    ASSERT_EQ(load_refusal(dir / "many.K1", lib), std::nullopt);
    ASSERT_EQ(lib.patch_count, 1440);
    // `sort_group` goes by the column set here, so it must be set first. Column 1 is the attack,
    // the same one `att` reads below.
    lib.order_column = 1;
    library::sort_group(lib, 1);
    // Ordered by attack, ascending: each record's attack byte no smaller than the one before.
    auto att = [&](int pos) {
        return static_cast<std::uint8_t>(
            lib.column_block[lib.column_offset[1] + lib.patch_index[pos] - 1]);
    };
    // Stops at the first pair out of order instead of reporting up to 1439 of them.
    for (int pos = 2; pos <= 1440; ++pos) ASSERT_LE(att(pos - 1), att(pos)) << pos;
    EXPECT_NE(att(1), att(1440));
}

TEST(Check, RefusesWhatTheLoaderRefusesAndReportsK1Ranges) {
    using testing_support::Fixture;
    using testing_support::FixturePatch;
    ScratchDir dir;
    // Three patches in two groups: the group starts are 1 and 3, and the word after them is 4, one
    // past the last patch. The damaged versions below change these words or the patch index.
    const Fixture sound{
        "Sound", {{"One", {FixturePatch{"a"}, FixturePatch{"b"}}}, {"Two", {FixturePatch{"c"}}}}};
    // Gives the byte offsets of the tables for 3 patches and 2 groups. Its words are two bytes
    // wide, so + 2 is the second word and + 4 the third.
    const testing_support::LibraryLayout at{3, 2};
    std::string base = testing_support::library_bytes(sound);

    // Works on a copy of `base`, so each case has just the one fault it names.
    auto broken = [&](auto change) {
        std::string b = base;
        change(b);
        return b;
    };
    Fixture many{"Many", {}};
    for (int g = 0; g < 188; ++g) many.groups.push_back({"G", {FixturePatch{"p"}}});
    // With three records, 4 is the first number out of range. Setting the second start to 1 leaves
    // group 1 no positions at all, and setting the end to 3 instead of 4 leaves the last patch in
    // no group.
    const struct {
        const char* what;
        std::string bytes;
        const char* report;
    } refused[] = {
        {"one byte long", base + "x", "length 451 does not match"},
        {"one byte short", base.substr(0, base.size() - 1), "does not match"},
        {"shorter than the counts", "ab", "too short"},
        {"record outside 1..M",
         broken([&](std::string& b) { testing_support::put_word(b, at.patch_index() + 2, 4); }),
         "patch index word 2 is 4"},
        {"record listed twice",
         broken([&](std::string& b) { testing_support::put_word(b, at.patch_index() + 2, 1); }),
         "already listed"},
        {"empty group",
         broken([&](std::string& b) { testing_support::put_word(b, at.group_starts() + 2, 1); }),
         "group 1 is empty"},
        {"groups do not end at M + 1",
         broken([&](std::string& b) { testing_support::put_word(b, at.group_starts() + 4, 3); }),
         "not from 1 to 4"},
        {"188 groups", testing_support::library_bytes(many), "188 groups"},
    };
    // Each case overwrites the same file and goes to both readers, so `check` and the loader must
    // agree that it is no library.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        write_file(dir / "lib.K1", Bytes(c.bytes.begin(), c.bytes.end()));
        auto r = run({"check", dir / "lib.K1"});
        EXPECT_EQ(r.status, 1);
        // The findings of `check` are its result and go to standard output, not to the error
        // stream.
        EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out;
        library::Library lib;
        EXPECT_NE(load_refusal(dir / "lib.K1", lib), std::nullopt);
    }

    // Sound as a library, but with values no K1 takes: each is reported, the loader accepts it.
    std::string odd = base;
    // Byte b of record r is at (r - 1) * 87 + b, so 87 + 10 is byte 10 of record 2.
    odd[87 + 10] = 120;      // record 2: volume
    odd[87 + 40] = 101;      // record 2: S2 envelope level
    odd[2 * 87 + 3] = 0x05;  // record 3: a control code in the name
    odd[2 * 87 + 36] = 0x00; // record 3: S2 key track off ...
    odd[2 * 87 + 28] = 0x7F; // ... so byte 28 is a fixed key, and 127 is one
    odd[2 * 87 + 35] = 0x02; // S1 key track on ...
    odd[2 * 87 + 27] = 59;   // ... and a coarse tune below 60
    write_file(dir / "odd.K1", Bytes(odd.begin(), odd.end()));
    library::Library lib;
    // The structure is intact, so the loader takes the file; `check` goes further and returns 1
    // for values outside the ranges of the K1.
    EXPECT_EQ(load_refusal(dir / "odd.K1", lib), std::nullopt);
    auto r = run({"check", dir / "odd.K1"});
    EXPECT_EQ(r.status, 1);
    for (const char* report :
         {"record 2 \"b         \": byte 10 (volume) is 120, outside 0-99",
          "record 2 \"b         \": byte 40 (S2 envelope level) is 101",
          "record 3 \"c         \": byte 3 (name character 4) is 5",
          "record 3 \"c         \": byte 27 (S1 coarse tune) is 59, outside 60-108", "4 problems"})
        EXPECT_NE(r.out.find(report), std::string::npos) << report << "\n" << r.out;
    // Byte 28 holds 127, which would be too high for a coarse tune. With S2 key track off it is
    // read as a fixed key and must not be reported, which is why the total is 4 problems and not
    // 5.
    EXPECT_EQ(r.out.find("byte 28"), std::string::npos) << r.out;

    write_file(dir / "sound.K1", Bytes(base.begin(), base.end()));
    // The counterpart: the unchanged library passes, so the reports above come from the bytes that
    // were changed.
    r = run({"check", dir / "sound.K1"});
    EXPECT_EQ(r.status, 0) << r.out;
}

// The wrong file most likely given: the SysEx a library is built from. Each reader names it so
// and points to build; a library that merely starts with the byte F0 is still a library.
TEST(Check, ASysexFileIsToldApartFromALibrary) {
    ScratchDir dir;
    write_file(dir / "one.syx", midi::k1::single_dump(simple("One"), 0, 1));
    write_file(dir / "bank.syx", block_of("B"));
    write_file(dir / "roland.syx", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x00, 0x00, 0xF7});
    // The third file has the F0 and F7 of SysEx but is not from a K1, so the text about it must
    // leave out the K1.
    const struct {
        const char* file;
        const char* said;
    } files[] = {{"one.syx", "it is a K1 SysEx file"},
                 {"bank.syx", "it is a K1 SysEx file"},
                 {"roland.syx", "it is a SysEx file"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const std::string path = dir / f.file;
        // One text for all three commands: `check` prints it on standard output, `list` and
        // `export` on the error stream.
        const std::string said = path + ": not a valid library: " + f.said +
                                 "; corvane-lib build makes a library of K1 single and block dumps";
        auto r = run({"check", path});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
        for (auto args : {std::vector<std::string>{"list", path},
                          std::vector<std::string>{"export", path, dir / "x.syx"}}) {
            r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        }
        library::Library lib;
        std::string name = path;
        // Calls the loader directly, since `load_refusal` passes on only the message and the kind
        // of failure matters here as well.
        try {
            library::load_library(lib, name);
            // Reached only if nothing was thrown, which would otherwise pass without a word.
            ADD_FAILURE() << "loaded";
        } catch (const library::LoadFailure& e) {
            EXPECT_EQ(e.kind, library::LoadFailure::Kind::invalid_library);
            EXPECT_EQ(e.detail, path + " -- a SysEx file, not a Corvane library: corvane-lib "
                                       "build makes one from K1 dumps");
        }
    }
    // `export` was given this name for each of the three files and must have refused before
    // creating it.
    EXPECT_FALSE(fs::exists(dir / "x.syx"));

    // A library whose first record starts with the byte F0: a SysEx file starts so, but a
    // library ends in its patch count, never in F7.
    std::string record = testing_support::k1_single("Pipe");
    // The first record starts the file, so this is also the first byte of the file. The name in
    // the list is given separately and stays "Pipe".
    record[0] = '\xF0';
    const testing_support::Fixture f{
        "F0 first", {{"G", {testing_support::FixturePatch{.name = "Pipe", .data = record}}}}};
    const std::string bytes = testing_support::library_bytes(f);
    write_file(dir / "f0.K1", Bytes(bytes.begin(), bytes.end()));
    EXPECT_EQ(run({"list", dir / "f0.K1"}).status, 0);
    library::Library lib;
    EXPECT_EQ(load_refusal(dir / "f0.K1", lib), std::nullopt);
}

TEST(List, FollowsTheListOrderAndKeepsTextSafe) {
    using testing_support::Fixture;
    using testing_support::FixturePatch;
    ScratchDir dir;
    Fixture f{"T",
              {{"G\x82",
                {FixturePatch{.name = "a\tb,\"c\"",
                              .att = 5,
                              .tun = -7,
                              .prim = 256,
                              .sec = 3,
                              .comment = "caf\x82\x1b"},
                 FixturePatch{.name = "plain", .comment = "x, y"}}}}};
    // Position 1 is record 2 and position 2 is record 1, so the rows show that the listing goes by
    // position and prints the record number beside it.
    f.stored_index = std::vector<std::int16_t>{2, 1};
    std::string bytes = testing_support::library_bytes(f);
    write_file(dir / "t.K1", Bytes(bytes.begin(), bytes.end()));

    auto r = run({"list", dir / "t.K1"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3u);
    // The stored text is read as code page 437 and printed as UTF-8: byte 0x82 becomes é, and the
    // control codes become the signs that code page shows for them, a circle for the tab and an
    // arrow for escape. A raw tab in the name would have added a column.
    EXPECT_EQ(lines[1],
              "G\u00e9\t1\t2\ta\u25cbb,\"c\"\t5\t64\t-7\t256\tPiano Noise Alt\t3\tSin  3\t"
              "caf\u00e9\u2190");
    EXPECT_EQ(split(lines[2], '\t')[2], "1");
    // Taken as unsigned, the bytes of UTF-8 letters are 0x80 or more and pass; a control code
    // other than tab and newline does not.
    for (unsigned char c : r.out) EXPECT_TRUE(c >= 0x20 || c == '\t' || c == '\n') << int(c);

    r = run({"list", dir / "t.K1", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    lines = lines_of(r.out);
    // The name is put in quotes because it contains a comma and quotes, and its own quotes are
    // doubled; fields without such characters stay bare.
    EXPECT_EQ(lines[1], "G\u00e9,1,2,\"a\u25cbb,\"\"c\"\"\",5,64,-7,256,Piano Noise Alt,3,Sin  3,"
                        "caf\u00e9\u2190");
    // Searches for the last comma followed directly by a quote, which is where the comment field
    // opens. The comma inside "x, y" is followed by a blank and does not match.
    EXPECT_EQ(lines[2].substr(lines[2].rfind(",\"") + 1), "\"x, y\"");

    r = run({"list", dir / "t.K1", "--format", "xml"});
    EXPECT_EQ(r.status, 2);
}

TEST(Export, BanksSlotsAndChannels) {
    ScratchDir dir;
    Bytes syx;
    // The slot wraps at 64, so patches 64 to 69 name slots 0 to 5 a second time. All 70 must still
    // end up in the library.
    for (int i = 0; i < 70; ++i) {
        auto m = midi::k1::single_dump(simple("E" + std::to_string(i)), i % 64, 1);
        syx.insert(syx.end(), m.begin(), m.end());
    }
    write_file(dir / "e.syx", syx);
    ASSERT_EQ(run({"build", dir / "e.K1", dir / "e.syx"}).status, 0);

    auto r = run({"export", dir / "e.K1", dir / "e-out.syx", "--channel", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("e-out.syx: 70 patches for slots IA1-EA6; sending it to a K1 "
                         "overwrites those slots"),
              std::string::npos)
        << r.err;
    Bytes out = read_file(dir / "e-out.syx");
    // 70 patches are two full banks of 32 as block dumps and 6 single dumps.
    ASSERT_EQ(out.size(), 2u * 2825 + 6 * 97);
    // Header bytes 2, 3, 6, 7: channel, function, memory, number.
    auto header = [&](std::size_t at) {
        return std::vector<int>{out[at + 2], out[at + 3], out[at + 6], out[at + 7]};
    };
    // Channel 16 is sent as 15, since channels count from 0 on the wire. The second block starts
    // at number 0x20, slot 32.
    EXPECT_EQ(header(0), (std::vector<int>{15, 0x21, 0, 0x00}));
    EXPECT_EQ(header(2825), (std::vector<int>{15, 0x21, 0, 0x20}));
    for (int k = 0; k < 6; ++k) // slots 64-69 are EA1.. on the card
        EXPECT_EQ(header(2 * 2825 + k * 97), (std::vector<int>{15, 0x20, 1, k})) << k;
    // The tool's own reader must take the mixed file back without complaint and find as many
    // patches as went in.
    auto back = corvlib::read_sysex_stream(out);
    EXPECT_TRUE(back.errors.empty());
    EXPECT_EQ(back.patches.size(), 70u);

    // Only a plain whole number from 1 to 16 is a channel. The values just outside the range are
    // tried, and so are a sign, a fraction and an empty text.
    for (const char* bad : {"0", "17", "x", "", "1.5", "+3"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run({"export", dir / "e.K1", dir / "x.syx", "--channel", bad}).status, 2);
    }
    r = run({"export", dir / "e.K1", dir / "x.syx", "--group", "nosuch"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no group named \"nosuch\""), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.syx"));
    // e-out.syx is still there from the export above, so writing it again without --force is
    // refused.
    r = run({"export", dir / "e.K1", dir / "e-out.syx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists (use --force"), std::string::npos);
    // A record byte of 0x80 or more would cut the dump short on the wire.
    std::string data = testing_support::k1_single("hi");
    // 0x90 is 144. In MIDI, bytes from 0x80 up are status bytes, and one in the middle of a dump
    // ends it there.
    data[50] = static_cast<char>(0x90);
    std::string bytes = testing_support::library_bytes(
        {"T",
         {{"G",
           {testing_support::FixturePatch{.name = "ok"},
            testing_support::FixturePatch{.name = "hi", .data = data}}}}});
    write_file(dir / "high.K1", Bytes(bytes.begin(), bytes.end()));
    r = run({"export", dir / "high.K1", dir / "high.syx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("patch 2 of the export has byte 50 = 144, not a MIDI data byte"),
              std::string::npos)
        << r.err;
    // The first patch could have been sent, but one bad record stops the whole export before a
    // file appears.
    EXPECT_FALSE(fs::exists(dir / "high.syx"));
}

TEST(Command, StandardInputAndOutput) {
    ScratchDir dir;
    make_demo_syx(dir);
    const std::string lib = CORVANE_LIB_BINARY;
    // The title is given because it would otherwise come from the output name, which standard
    // output does not have, and the two libraries could not be compared.
    ASSERT_EQ(run({"build", dir / "file.K1", "--title", "T", dir / "drums.syx"}).status, 0);
    // Joined by && so that a failure in either step shows in the status checked below. `build`
    // reads and writes the streams through its two dashes, and `export` writes through one.
    std::string cmd = "cd " + dir.path().string() + " && " + lib +
                      " build - --title T - <drums.syx >piped.K1 && " + lib +
                      " export piped.K1 - >piped.syx";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto piped = read_file(dir / "piped.K1");
    auto file = read_file(dir / "file.K1");
    // The group is named after the input: "stdin" instead of "drums".
    ASSERT_EQ(piped.size(), file.size());
    // Where the group name starts: 116 bytes for each of the 8 patches, then two start words of 2
    // bytes for the one group and the end, 928 + 4 = 932.
    const std::size_t names = 116 * 8 + 2 * 1 + 2;
    EXPECT_EQ(std::string(piped.begin() + names, piped.begin() + names + 6), "stdin ");
    // Everything before the group name must be the same in both files.
    EXPECT_TRUE(std::equal(piped.begin(), piped.begin() + names, file.begin()));
    ASSERT_EQ(run({"export", dir / "file.K1", dir / "file.syx"}).status, 0);
    // The group name does not go into SysEx, so here the two ways must give identical files.
    EXPECT_EQ(read_file(dir / "piped.syx"), read_file(dir / "file.syx"));
}
