// What is in a patch, from the command line: FILE[:PATCH] split and picked as tables, then
// `show`, `diff` and `similar` run as the real binary on a library and on SysEx files, and
// `dupes --near` and `list --kind`.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fixtures.hpp"
#include "library_file.hpp"
#include "patch_source.hpp"

using namespace fixtures;

namespace {

// `odd:name.K1:Str:1` shows the rule at work: neither the whole text nor `odd:name.K1:Str` is a
// file, but `odd:name.K1` is, so that becomes the file and `Str:1` the patch.
TEST(PatchArg, TheFileIsTheLongestPartThatNamesOne) {
    const std::set<std::string> files = {"lib.K1", "odd:name.K1", "a", "a:b", "-"};
    // The set plays the file system, so names such as `a:b` and `-` count as files here without
    // being created.
    auto exists = [&](const std::string& f) { return files.count(f) > 0; };
    // No PATCH and an empty PATCH are different answers: `lib.K1` gives nullopt, `lib.K1:` gives
    // an empty string, and comparing the optionals below keeps the two apart.
    struct Case {
        std::string arg, file;
        std::optional<std::string> patch;
    };
    // `:x` has nothing before its first colon that could name a file, so it stays whole as the
    // file and has no PATCH.
    const Case cases[] = {
        {"lib.K1", "lib.K1", std::nullopt},
        {"lib.K1:Pads:4", "lib.K1", "Pads:4"},
        {"lib.K1:#3", "lib.K1", "#3"},
        {"lib.K1:Warm Pad", "lib.K1", "Warm Pad"},
        {"lib.K1:", "lib.K1", ""},
        {"odd:name.K1", "odd:name.K1", std::nullopt},
        {"odd:name.K1:Str:1", "odd:name.K1", "Str:1"},
        {"a:b:c", "a:b", "c"}, // both "a" and "a:b" are files: the longer one
        {"-:#2", "-", "#2"},
        // Nothing of it is a file: the error is to name what stands before the first colon.
        {"gone.K1:Pads:4", "gone.K1", "Pads:4"},
        {"gone.K1", "gone.K1", std::nullopt},
        {":x", ":x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        const corvlib::PatchArg a = corvlib::split_patch_arg(c.arg, exists);
        EXPECT_EQ(a.file, c.file);
        EXPECT_EQ(a.patch, c.patch);
    }
}

// All patches made here carry the same record data, so a test can tell them apart only by record
// number, group, position and name.
corvlib::SourcePatch sp(int record, std::string group, int position, std::string name) {
    return {record, std::move(group), position, std::move(name), "", simple("x")};
}

// Positions count on through the groups: Str holds 1 to 3 and Drums starts at 4. Record 1 stands
// at position 2, so `#1` and `Str:1` must lead to different patches, and mixing up the two
// numberings fails the table.
TEST(PickPatch, ByRecordByGroupAndPositionOrByExactName) {
    // List order differs from record order, as after the browser's sort.
    const corvlib::PatchSource lib{"lib.K1",
                                   true,
                                   {sp(2, "Str", 1, "Strings"), sp(1, "Str", 2, "Strings"),
                                    sp(4, "Str", 3, "Pads:9"), sp(3, "Drums", 4, "Kick")}};
    // Records count from 1, which leaves 0 free to mean that no patch was picked.
    struct Case {
        std::optional<std::string> patch;
        int record;      // 0: refused
        std::string why; // the refusal
    };
    // `Str:4` is refused although position 4 exists, because it belongs to Drums. An ambiguous
    // name is refused too, and the message lists the candidates in list order, each written so
    // that it can be used as the next argument.
    const Case cases[] = {
        {"#1", 1, ""},
        {"#4", 4, ""},
        {"#5", 0, "lib.K1: no record 5 (its records are 1 to 4)"},
        {"#0", 0, "lib.K1: no record 0 (its records are 1 to 4)"},
        {"Str:2", 1, ""},
        {"Drums:4", 3, ""},
        {"Str:4", 0, "lib.K1: group \"Str\" holds list positions 1 to 3, not 4"},
        {"Kick", 3, ""},
        {"Kick  ", 3, ""}, // trailing blanks are not part of a name
        {"kick", 0, "lib.K1: no patch named \"kick\""},
        // No group "Pads": the whole text is a name.
        {"Pads:9", 4, ""},
        {"#x", 0, "lib.K1: no patch named \"#x\""},
        {"Strings", 0,
         "lib.K1: 2 patches are named \"Strings\": lib.K1:Str:1 \"Strings\", lib.K1:Str:2 "
         "\"Strings\"; name one by GROUP:POS or #RECORD"},
        {std::nullopt, 0,
         "lib.K1 holds 4 patches: name one as FILE:GROUP:POS, FILE:#RECORD or FILE:NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch.value_or("(none)"));
        // Fresh for each case: a successful pick is expected to leave it empty.
        std::string why;
        const corvlib::SourcePatch* p = corvlib::pick_patch(lib, c.patch, why);
        // A refusal is a null pointer, turned into 0 here to match the table.
        EXPECT_EQ(p ? p->record : 0, c.record);
        EXPECT_EQ(why, c.why);
    }

    // A SysEx file has no groups, and a file of one single needs no PATCH.
    const corvlib::PatchSource one{"one.syx", false, {sp(1, "", 0, "Str:1")}};
    std::string why;
    // With a single patch there is nothing to choose between, so a missing PATCH picks it; the
    // four-patch library above refuses the same request.
    EXPECT_TRUE(corvlib::pick_patch(one, std::nullopt, why));
    // The group of this patch is empty, so `Str:1` matches no group and is taken as the patch's
    // whole name.
    EXPECT_TRUE(corvlib::pick_patch(one, std::string("Str:1"), why));
    EXPECT_FALSE(corvlib::pick_patch(one, std::string("#2"), why));
    // The false in `one` marks it as no library, and the message then speaks of singles instead of
    // records.
    EXPECT_EQ(why, "one.syx: no record 2 (its singles are 1 to 1)");
}

// The patches of the library the commands below read, and its file.
struct PatchFiles {
    ScratchDir dir;
    // `strings` and `slower` differ by 6 steps of S1 attack, 20 against 26. The diff, similar and
    // near-duplicate tests all count on that distance.
    library::PatchRecord strings = patch(
        "Strings", {Src{.wave = 42, .attack = 20, .sustain = 80}, Src{.wave = 43, .attack = 30}});
    // The same with a slower S1 attack.
    library::PatchRecord slower = patch(
        "Strings", {Src{.wave = 42, .attack = 26, .sustain = 80}, Src{.wave = 43, .attack = 30}});
    // Members are initialised in the order they are declared, so `strings` has to stand above this
    // copy, and `layered` above `quiet`.
    library::PatchRecord copy = strings;
    // Four sources, S3 muted; `quiet` differs from it only in S3's level.
    library::PatchRecord layered = patch(
        "Layered", {Src{.wave = 1}, Src{.wave = 2}, Src{.wave = 3, .muted = true}, Src{.wave = 4}});
    library::PatchRecord quiet = layered;
    library::PatchRecord kick =
        patch("Kick", {Src{.wave = 205, .decay = 20, .sustain = 0}, Src{.wave = 205, .level = 0}});

    PatchFiles() {
        // The name is at the start of the record. Eight characters replace `Strings` and the blank
        // after it; the remaining blanks of the field stay.
        for (std::size_t i = 0; i < 8; ++i) copy[i] = static_cast<std::uint8_t>("Str Copy"[i]);
        // Byte 41 is the level of S3, which is muted in `layered`, so this changes the data but
        // not the sound.
        quiet[41] = 10;
        // The two trailing blanks wipe out the last letters of `Layered`.
        for (std::size_t i = 0; i < 7; ++i) quiet[i] = static_cast<std::uint8_t>("Quiet  "[i]);
        auto e = [](const library::PatchRecord& d) { return corvlib::entry_from(d); };
        // The groups are written in this order, so record and position agree: Str is 1 to 3, Other
        // is 4 to 6, and the kick is both `#6` and `Other:6`.
        const std::vector<corvlib::Group> groups = {
            {"Str", {e(strings), e(slower), e(copy)}},
            {"Other", {e(layered), e(quiet), e(kick)}},
        };
        write_file(dir / "lib.K1", corvlib::compose_library(groups, "Test"));
        // The same kick once more as a single dump, to compare what the commands say of a patch in
        // a library and in a SysEx file.
        write_file(dir / "kick.syx", midi::k1::single_dump(kick, 0, 1));
    }
    Child run(std::vector<std::string> args) const {
        return run_binary(CORVANE_LIB_BINARY, args, "/dev/null", dir.path().string());
    }
};

// A newline at the end of the text adds no empty last line, so "a\nb\n" gives two entries; empty
// lines in between are kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ShowCommand, ARealDumpReadByHand) {
    if (!have_testdata()) GTEST_SKIP() << "the real K1 dumps are not in " << CORVANE_TESTDATA_DIR;
    PatchFiles f;
    const Child r = f.run({"show", testdata("KawaiK1.iD8.RimSnare.syx")});
    ASSERT_EQ(r.status, 0) << r.err;
    // Whole lines are searched for, so label, padding and value must match exactly, while the
    // order of the lines and whatever else is shown are left open.
    const auto lines = lines_of(r.out);
    // The factory drum patch: its first source plays wave 209, "Rim", at a fixed key, and it
    // is a 2-source patch, so S3 does not sound.
    for (const char* want :
         {"  name                        Rim+Snare", "  kind                        drum",
          "  wave                        209 Rim", "  fixed key                   C7",
          "S3 -- does not sound: 2-source mode"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << "\n"
                                                                            << r.out;
}

TEST(ShowCommand, EveryWayOfNamingAPatchAndWhatIsRefused) {
    PatchFiles f;
    // The slash binds tighter than the plus, so the suffix is added to the finished path.
    const Child by_place = f.run({"show", f.dir / "lib.K1" + ":Other:6"});
    ASSERT_EQ(by_place.status, 0) << by_place.err;
    EXPECT_EQ(lines_of(by_place.out).at(1), "  name                        Kick");
    for (const char* other : {":#6", ":Kick"}) {
        const Child r = f.run({"show", f.dir / "lib.K1" + other});
        EXPECT_EQ(r.status, 0) << other << r.err;
        EXPECT_EQ(r.out, by_place.out) << other;
    }
    // A SysEx file of one single needs no PATCH, and shows what the library's copy shows.
    const Child syx = f.run({"show", f.dir / "kick.syx"});
    // Equal output also means that `show` does not print which file or place the patch came from.
    EXPECT_EQ(syx.out, by_place.out) << syx.err;

    // The option is given once as two arguments and once with an equals sign; both forms must
    // work.
    const Child tsv = f.run({"show", f.dir / "lib.K1:#6", "--format", "tsv"});
    EXPECT_EQ(lines_of(tsv.out).at(0), "part\tparameter\tvalue\traw\trange\tsounds\tin_range");
    const Child json = f.run({"show", f.dir / "lib.K1:#6", "--format=json"});
    EXPECT_EQ(json.out.substr(0, 2), "{\n");
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");

    // Status 1 is for a file or patch that cannot be had, 2 for a wrong command line, whose
    // message also ends in the hint at --help. An empty `err` asks only that the message name the
    // missing file.
    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string lib = f.dir / "lib.K1";
    const Refusal refused[] = {
        {{"show", lib + ":Strings"},
         1,
         "corvane-lib: " + lib + ": 2 patches are named \"Strings\": " + lib +
             ":Str:1 \"Strings\", " + lib +
             ":Str:2 \"Strings\"; name one by GROUP:POS or #RECORD\n"},
        {{"show", lib},
         1,
         "corvane-lib: " + lib +
             " holds 6 patches: name one as FILE:GROUP:POS, FILE:#RECORD or FILE:NAME\n"},
        {{"show", f.dir / "none.K1:#1"}, 1, ""},
        {{"show", lib + ":#1", "--format", "xml"},
         2,
         "corvane-lib: --format is text, tsv or json, not \"xml\"\nTry 'corvane-lib --help'.\n"},
        {{"show"}, 2, "corvane-lib: show needs one FILE[:PATCH]\nTry 'corvane-lib --help'.\n"},
    };
    for (const Refusal& c : refused) {
        SCOPED_TRACE(c.args.back());
        const Child r = f.run(c.args);
        EXPECT_EQ(r.status, c.status);
        // A refused command leaves standard output empty, so nothing half done reaches a pipe.
        EXPECT_EQ(r.out, "");
        if (c.err.empty()) {
            EXPECT_NE(r.err.find("none.K1"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST(DiffCommand, SaysWhatDiffersAndWhatItComesTo) {
    PatchFiles f;
    const std::string lib = f.dir / "lib.K1", syx = f.dir / "kick.syx";
    struct Case {
        std::string a, b;
        std::vector<std::string> lines; // the two patches named back, then the differences
    };
    // S3 is muted in both Layered and Quiet, so its level going from 100 to 10 is listed but
    // marked, and the closing line does not count it as a difference that sounds.
    const Case cases[] = {
        {lib + ":#1",
         lib + ":#2",
         {"A: " + lib + ":Str:1 \"Strings\"", "B: " + lib + ":Str:2 \"Strings\"",
          "  S1 attack                      20 -> 26", "1 parameter that sounds differs"}},
        {lib + ":#1",
         lib + ":Str Copy",
         {"A: " + lib + ":Str:1 \"Strings\"", "B: " + lib + ":Str:3 \"Str Copy\"",
          "  name                           Strings -> Str Copy", "only the name differs"}},
        {lib + ":Layered",
         lib + ":Quiet",
         {"A: " + lib + ":Other:4 \"Layered\"", "B: " + lib + ":Other:5 \"Quiet\"",
          "  name                           Layered -> Quiet",
          "  S3 level                       100 -> 10  (does not sound)",
          "only the name and parameters that do not sound differ"}},
        {lib + ":Kick",
         syx,
         {"A: " + lib + ":Other:6 \"Kick\"", "B: " + syx + ":#1 \"Kick\"",
          "the patches are the same"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        const Child r = f.run({"diff", c.a, c.b});
        // The status is 0 even where the patches differ, unlike that of the Unix diff.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines_of(r.out), c.lines) << r.out;
    }
    const Child one = f.run({"diff", lib + ":#1"});
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(one.err, "corvane-lib: diff needs two FILE[:PATCH]\nTry 'corvane-lib --help'.\n");
    // Both arguments would read the same stream, which is used up after the first, so this is
    // refused as a wrong command line.
    const Child twice = f.run({"diff", "-:#1", "-:#2"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err,
              "corvane-lib: standard input can be read only once\nTry 'corvane-lib --help'.\n");
}

TEST(SimilarCommand, TheRenamedCopyFirstThenTheNearest) {
    PatchFiles f;
    const std::string lib = f.dir / "lib.K1";
    const Child r = f.run({"similar", lib + ":#1", "--top", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(r.out);
    // The header and the two patches asked for; the patch compared with is not listed itself.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "distance\tgroup\tposition\trecord\tname\tcomment");
    // The name does not count towards the distance, so the renamed copy is at 0.0. The cut is
    // longer than the text expected, so anything in the comment column would fail as well.
    EXPECT_EQ(lines[1].substr(0, 23), "0.0\tStr\t3\t3\tStr Copy\t");
    EXPECT_EQ(lines[2].substr(0, 22), "4.8\tStr\t2\t2\tStrings\t") << "6 steps of attack at 0.8";
    EXPECT_EQ(r.err,
              "corvane-lib: " + lib + ":Str:1 \"Strings\": 2 patches of 5 others, nearest first\n");

    EXPECT_EQ(lines_of(f.run({"similar", lib + ":#1"}).out).size(), 6u)
        << "all five, fewer than 10";
    const Child bad = f.run({"similar", lib + ":#1", "--top", "0"});
    EXPECT_EQ(bad.status, 2);
}

TEST(NearDupesAndKinds, DupesNearAndListKind) {
    PatchFiles f;
    const std::string lib = f.dir / "lib.K1";
    // The limit of 5 lies just above the 4.8 between `strings` and `slower`. Layered and Quiet
    // differ in nothing that sounds, so they form the second set, and the kick, close to no other
    // patch, is left out: 5 of the 6 patches.
    const fixtures::Run near = fixtures::run({"dupes", lib, "--near", "5"});
    EXPECT_EQ(near.status, 0) << near.err;
    EXPECT_EQ(lines_of(near.out),
              (std::vector<std::string>{"set\tgroup\tposition\trecord\tname\tcomment",
                                        "1\tStr\t1\t1\tStrings\t", "1\tStr\t2\t2\tStrings\t",
                                        "1\tStr\t3\t3\tStr Copy\t", "2\tOther\t4\t4\tLayered\t",
                                        "2\tOther\t5\t5\tQuiet\t"}));
    EXPECT_EQ(near.err,
              "corvane-lib: " + lib + ": 5 patches in 2 sets of sounds within 5.0 of each other\n");
    EXPECT_EQ(fixtures::run({"dupes", lib, "--near", "-1"}).status, 2);

    // The plain listing is the yardstick: --kind may add a last column but must not change the
    // others.
    const auto plain = lines_of(fixtures::run({"list", lib}).out);
    const auto kinds = lines_of(fixtures::run({"list", lib, "--kind"}).out);
    ASSERT_EQ(kinds.size(), plain.size());
    EXPECT_EQ(kinds[0], plain[0] + "\tkind");
    EXPECT_EQ(kinds[1], plain[1] + "\tstrings");
    // Row 0 is the header, so row 6 is the sixth patch, the kick.
    EXPECT_EQ(kinds[6], plain[6] + "\tdrum");
}

} // namespace
