// `corvane-lib build` from SysEx and manifests, and every refusal that must leave no file behind.
#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

#include "fixtures.hpp"
#include "library_file.hpp"
#include "text.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Positions count from 1 in list order, and the index turns a position into a record number. The
// name comes back with its padding to ten characters.
std::string name_at(const corvlib::LibraryView& lib, int position) {
    return lib.records[lib.patch_index[position]].name;
}

// Single dumps laid end to end, named prefix1, prefix2 and so on. The patch number wraps after 63,
// so a larger count reuses numbers while the names stay distinct.
Bytes singles(const std::string& prefix, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        auto m = midi::k1::single_dump(simple(prefix + std::to_string(i + 1)), i % 64, 1);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

// Everything in the folder but the named files: what a failed build must not leave.
std::vector<std::string> leftovers(const ScratchDir& dir, std::set<std::string> expected) {
    // Reads the top level of the folder without descending, so a subfolder counts as one entry
    // under its own name. It reports extra entries; an expected file that is absent goes
    // unnoticed.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (!expected.count(e.path().filename().string()))
            out.push_back(e.path().filename().string());
    return out;
}

} // namespace

// The stems strings1, strings2 and strings3 all cut to the same six characters, so the later two
// must change their last one to stay distinct. A short stem such as b is padded to six instead.
TEST(Build, OneGroupPerInputNamedAfterTheFile) {
    ScratchDir dir;
    write_file(dir / "strings1.syx", singles("S", 2));
    write_file(dir / "strings2.syx", singles("T", 1));
    write_file(dir / "strings3.syx", block_of("U"));
    write_file(dir / "b.syx", singles("B", 1));
    auto r = run({"build", dir / "out.K1", dir / "strings1.syx", dir / "strings2.syx",
                  dir / "strings3.syx", dir / "b.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = read_lib(dir / "out.K1");
    ASSERT_EQ(lib.group_count, 4);
    EXPECT_EQ(lib.group_names[1], "string");
    EXPECT_EQ(lib.group_names[2], "strin2");
    EXPECT_EQ(lib.group_names[3], "strin3");
    EXPECT_EQ(lib.group_names[4], "b     ");
    // 2 singles, 1 single, a block of 32 and 1 single.
    EXPECT_EQ(lib.patch_count, 36);
    // Entry 0 is skipped because groups count from 1. The final 37 belongs to no group: it is one
    // past the last patch and marks where group 4 ends.
    std::vector<int> starts(lib.group_start.begin() + 1, lib.group_start.end());
    EXPECT_EQ(starts, (std::vector<int>{1, 3, 4, 36, 37}));
    // Stored order is file order, and the index starts as 1..M.
    for (int i = 1; i <= 36; ++i) EXPECT_EQ(lib.patch_index[i], i);
    EXPECT_EQ(name_at(lib, 1), "S1        ");
    EXPECT_EQ(name_at(lib, 4), "U1        ");
    EXPECT_EQ(name_at(lib, 36), "B1        ");
    EXPECT_EQ(corvlib::right_trim(lib.title), "out");
}

// Follows one manifest through every stage: open and closed ranges, values given on add and on
// set, a patch placed twice, and files from the command line that come after the manifest's
// groups.
TEST(Build, ManifestSetsGroupsOrderTitleAndValues) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "syx");
    write_file(dir / "syx/a.syx", singles("A", 5));
    write_file(dir / "syx/b.syx", singles("B", 3));
    write_file(dir / "extra.syx", singles("X", 2));
    write_text(dir / "lib.manifest",
               "# test\n"
               "title \"  Two  spaces\"\n"
               "group Second\n"
               "add syx/b.syx 2- comment=\"from b\"\n"
               "group \"Caf\xC3\xA9\"  # a CP437 letter\n"
               "add syx/a.syx 4\n"
               "add syx/a.syx 1-2 att=7\n"
               "add syx/a.syx 4 sus=201\n"
               "set syx/a.syx 4 comment=twice tun=-3 primary=256 secondary=1\n"
               "set syx/a.syx 4 comment=later\n");
    // a.syx is also given on the command line, under another spelling: read once, placed once.
    auto r = run({"build", dir / "lib.K1", "--manifest", dir / "lib.manifest",
                  dir.path().string() + "/syx/../syx/a.syx", dir / "extra.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = read_lib(dir / "lib.K1");
    EXPECT_EQ(corvlib::right_trim(lib.title), "  Two  spaces");
    ASSERT_EQ(lib.group_count, 3);
    EXPECT_EQ(lib.group_names[1], "Second");
    // The two UTF-8 bytes of the accented letter become the single CP437 byte 82 hex, so the name
    // has four characters and needs two spaces of padding.
    EXPECT_EQ(lib.group_names[2], "Caf\x82  ");
    EXPECT_EQ(lib.group_names[3], "extra ");
    // Two from b.syx (2- runs to its last patch, 3), four from a.syx (4, 1, 2 and 4 again) and two
    // from extra.syx. The repeated a.syx adds neither patches nor a group.
    ASSERT_EQ(lib.patch_count, 2 + 4 + 2);
    // Some values are stored shifted: tun is held with 128 added, so -3 becomes 125 and the
    // default 0 becomes 128, and primary and secondary are held one lower, so 256 becomes 255 and
    // 1 becomes 0. A set reaches both placements of A4, and the later set replaces the comment but
    // keeps the other values, while sus=201 stays with the one add that gave it. The default
    // comment follows the patch number in the dump, not the name, so A1 and X1 share theirs.
    const struct {
        const char* name;
        int att, sus, tun, primary, secondary;
        const char* comment;
    } want[] = {
        {"B2        ", 100, 100, 128, 0, 0, "from b      "},
        {"B3        ", 100, 100, 128, 0, 0, "from b      "},
        // Stored in attack order, the att the manifest set included; equal ones as placed.
        {"A1        ", 7, 100, 128, 0, 0, "from IA1    "},
        {"A2        ", 7, 100, 128, 0, 0, "from IA2    "},
        {"A4        ", 100, 100, 125, 255, 0, "later       "},
        {"A4        ", 100, 201, 125, 255, 0, "later       "},
        {"X1        ", 100, 100, 128, 0, 0, "from IA1    "},
        {"X2        ", 100, 100, 128, 0, 0, "from IA2    "},
    };
    for (int pos = 1; pos <= 8; ++pos) {
        SCOPED_TRACE(pos);
        const auto& e = lib.records[lib.patch_index[pos]];
        const auto& w = want[pos - 1];
        EXPECT_EQ(e.name, w.name);
        EXPECT_EQ(e.att, w.att);
        EXPECT_EQ(e.sus, w.sus);
        EXPECT_EQ(e.tun, w.tun);
        EXPECT_EQ(e.primary, w.primary);
        EXPECT_EQ(e.secondary, w.secondary);
        EXPECT_EQ(e.comment, w.comment);
    }
    // --title wins over the manifest's.
    r = run({"build", dir / "lib.K1", "--force", "--title", "Mine", "--manifest",
             dir / "lib.manifest"});
    // The second build writes over the first one's output, which is why it passes --force.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(corvlib::right_trim(read_lib(dir / "lib.K1").title), "Mine");
}

TEST(Build, ManifestErrorsNameTheLine) {
    ScratchDir dir;
    write_file(dir / "a.syx", singles("A", 3));
    // Each message is a fragment to be found in the error output, so a case pins the line and the
    // cause but not the full wording. An empty group is reported at the line that opened it, not
    // where the next group begins, and a repeated name points back to its first line. The ranges
    // that go past the three patches of a.syx expect the longer form with the word manifest, and a
    // missing input is reported by its file name.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"group G\nadd a.syx\nfrobnicate\n", "line 3: unknown word \"frobnicate\""},
        {"add a.syx\n", "line 1: add before the first group"},
        {"group TooLong\nadd a.syx\n", "line 1: the group name \"TooLong\" is longer than 6"},
        {"group G\nadd a.syx\ngroup G\nadd a.syx\n",
         "line 3: group \"G\" is already named on line 1"},
        {"group G\ngroup H\nadd a.syx\n", "line 1: group \"G\" has no patches"},
        {"group G\nadd a.syx 2 comment=\"thirteen char\"\n", "line 2: the comment"},
        {"group G\nadd a.syx 3-2\n", "line 2: the end of a patch range"},
        {"group G\nadd a.syx 0\n", "line 2: a patch number"},
        {"group G\nadd a.syx -1\n",
         "line 2: a patch number must be a number from 1 to 32767, not \"-1\""},
        {"group G\nadd a.syx colour=red\n", "line 2: unknown key \"colour\""},
        {"group G\nadd a.syx tun=128\n", "line 2: tun must be a number from -128 to 127"},
        {"group G\nadd a.syx primary=0\n", "line 2: primary must be a number from 1 to 256"},
        {"title \"open\n", "line 1: a quote is not closed"},
        {"title a\ntitle b\n", "line 2: a second title"},
        {"group \xE2\x82\xAC\n", "line 1: the group name holds the character U+20AC"},
        {"group G\nadd a.syx 2-4\n", "manifest line 2: " /* a.syx has 3 */},
        {"group G\nadd a.syx\nset a.syx 9 att=1\n", "manifest line 3: "},
        {"group G\nadd missing.syx\n", "missing.syx: No such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(dir / "m.txt", c.text);
        auto r = run({"build", dir / "out.K1", "--manifest", dir / "m.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The next case builds to the same path without --force, so a file left here would also
        // disturb the cases after it.
        EXPECT_FALSE(fs::exists(dir / "out.K1"));
    }
}

// The refusals share one folder, and the check at the end covers them together: neither an output
// nor a temporary file may remain from any of them.
TEST(Build, RefusalsLeaveNothingBehind) {
    ScratchDir dir;
    write_file(dir / "good.syx", singles("G", 2));
    Bytes bad = singles("B", 2);
    // A single dump is 97 bytes long, so index 192 is byte 95 of the second one. Flipping the
    // lowest bit keeps it a legal SysEx data byte, so the sum is wrong but the message is still
    // well formed.
    bad[97 + 95] ^= 1; // the second dump's checksum
    write_file(dir / "bad.syx", bad);
    {
        SCOPED_TRACE("an input with a bad checksum");
        // The valid file comes first, so the build must refuse as a whole and not keep what it had
        // already read.
        auto r = run({"build", dir / "out.K1", dir / "good.syx", dir / "bad.syx"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("bad.syx: offset 97: bad checksum"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos);
    }
    {
        SCOPED_TRACE("no single patches at all");
        // A file of zero bytes can be read without error but yields no patch, so the refusal must
        // come from the count.
        write_file(dir / "empty.syx", {});
        auto r = run({"build", dir / "out.K1", dir / "empty.syx"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("no single patches"), std::string::npos) << r.err;
    }
    {
        SCOPED_TRACE("a folder that does not exist");
        auto r = run({"build", dir / "no/such/out.K1", dir / "good.syx"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot create a file in"), std::string::npos) << r.err;
    }
    {
        SCOPED_TRACE("the output is a folder, even with --force");
        fs::create_directory(dir.path() / "taken");
        // --force allows replacing a file, never a folder.
        auto r = run({"build", dir / "taken", "--force", dir / "good.syx"});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(fs::is_directory(dir.path() / "taken"));
        // Empty also means that no temporary file was put inside the folder.
        EXPECT_TRUE(fs::is_empty(dir.path() / "taken"));
        // Removed here because the check below would list it as a leftover.
        fs::remove(dir.path() / "taken");
    }
    EXPECT_EQ(leftovers(dir, {"good.syx", "bad.syx", "empty.syx"}), std::vector<std::string>{});
}

TEST(Build, ExistingOutputNeedsForce) {
    ScratchDir dir;
    write_file(dir / "a.syx", singles("A", 1));
    write_text(dir / "out.K1", "precious");
    auto r = run({"build", dir / "out.K1", dir / "a.syx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("exists (use --force"), std::string::npos) << r.err;
    // A refusal must leave the old contents byte for byte, not merely leave some file at that
    // path.
    EXPECT_EQ(read_file(dir / "out.K1"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));

    r = run({"build", dir / "out.K1", "--force", dir / "a.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_lib(dir / "out.K1").patch_count, 1);
    // A successful build must not leave a temporary file beside its output either.
    EXPECT_EQ(leftovers(dir, {"a.syx", "out.K1"}), std::vector<std::string>{});
}

TEST(Build, UnwritableFolder) {
    ScratchDir dir;
    write_file(dir / "a.syx", singles("A", 1));
    // Root may write into any ordinary folder whatever its mode, but not into sysfs.
    const bool root = ::geteuid() == 0;
    fs::path ro = root ? fs::path("/sys") : dir.path() / "ro";
    if (!root) {
        fs::create_directory(ro);
        // Read and search permission remain so that the test can still list the folder; without
        // write permission no entry can be created in it.
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    }
    // The entries are counted before and after because /sys, the folder used for root, is not
    // empty to begin with.
    auto before = std::distance(fs::directory_iterator(ro), fs::directory_iterator());
    auto r = run({"build", (ro / "out.K1").string(), dir / "a.syx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot create a file in " + ro.string()), std::string::npos) << r.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), before);
    // Deleting an entry needs write permission on its folder, so this lets a file left by a
    // failing run be cleaned up.
    if (!root) fs::permissions(ro, fs::perms::owner_all);
}

// Each limit is tried from both sides: one too many is refused without a file, and exactly the
// maximum builds and reads back.
TEST(Build, Limits) {
    ScratchDir dir;
    {
        SCOPED_TRACE("188 groups");
        std::vector<std::string> args = {"build", dir / "groups.K1"};
        // Each input file becomes a group of its own, so 188 files with one patch apiece go over
        // the group limit and stay far below the patch limit.
        for (int i = 0; i < 188; ++i) {
            std::string f = dir / ("g" + std::to_string(i) + ".syx");
            write_file(f, singles("P", 1));
            args.push_back(f);
        }
        auto r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("188 groups: a library holds at most 187"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "groups.K1"));
        // Dropping the last file leaves exactly 187. The output path is the same and there is no
        // --force, so this run also depends on the refused one having written nothing.
        args.pop_back();
        r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_lib(dir / "groups.K1").group_count, 187);
    }
    {
        SCOPED_TRACE("32,768 patches");
        Bytes blocks;
        const Bytes one = block_of("P");
        // 1024 blocks of 32 patches make 32,768.
        for (int i = 0; i < 1024; ++i) blocks.insert(blocks.end(), one.begin(), one.end());
        write_file(dir / "big.syx", blocks);
        auto r = run({"build", dir / "big.K1", dir / "big.syx"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("32768 patches: a library holds at most 32767"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(dir / "big.K1"));
        // One fewer is the largest library; its last group ends at 32,768, past a signed word.
        blocks.resize(blocks.size() - 2825);
        write_file(dir / "big.syx", cat({blocks, singles("Q", 31)}));
        r = run({"build", dir / "big.K1", dir / "big.syx"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto lib = read_lib(dir / "big.K1");
        EXPECT_EQ(lib.patch_count, 32767);
        // The single group starts at 1, so its end is 32,767 + 1. Read as a signed 16-bit value it
        // would come out as -32,768.
        EXPECT_EQ(lib.group_start[2], 32768);
    }
}

TEST(Build, MoreThan1213PatchesMakesAValidLibrary) {
    ScratchDir dir;
    Bytes blocks;
    for (int i = 0; i < 40; ++i) {
        // The dash keeps names apart across blocks: without it, patch 11 of block 1 and patch 1 of
        // block 11 would both be N111.
        Bytes b = block_of("N" + std::to_string(i) + "-");
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    write_file(dir / "big.syx", cat({blocks, singles("Tail", 20)}));
    auto r = run({"build", dir / "big.K1", dir / "big.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto lib = read_lib(dir / "big.K1");
    // 40 blocks of 32 are 1280, and the 20 singles make 1300.
    EXPECT_EQ(lib.patch_count, 1300);
    // 150,800 bytes of patches and 94 more make 150,894, so a file cut short or with extra bytes
    // at its end fails here.
    EXPECT_EQ(fs::file_size(dir / "big.K1"), 116u * 1300 + 8 + 86);
    // The last position must lead to the last single read, which shows that order and records hold
    // to the very end.
    EXPECT_EQ(name_at(lib, 1300), "Tail20    ");
}

TEST(Build, ManifestMayStartWithAByteOrderMark) {
    ScratchDir dir;
    write_file(dir / "a.syx", singles("A", 2));
    // The lines also end in CR LF: the carriage return must not become part of the title, the
    // group name or the file name.
    write_text(dir / "m.txt", "\xEF\xBB\xBFtitle Marked\r\ngroup G\r\nadd a.syx\r\n");
    auto r = run({"build", dir / "out.K1", "--manifest", dir / "m.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(corvlib::right_trim(read_lib(dir / "out.K1").title), "Marked");
    // Only at the very start: elsewhere it is a character like any other, and CP437 lacks it.
    write_text(dir / "m.txt", "group G\n\xEF\xBB\xBF"
                              "add a.syx\n");
    // The first build's output is still there, so --force makes sure that the refusal comes from
    // the manifest and not from the existing file.
    r = run({"build", dir / "out.K1", "--force", "--manifest", dir / "m.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 2: unknown word"), std::string::npos) << r.err;
}

// A library keeps singles only: the multis of an input are counted, and `restore` is named for
// them, with the file's name as a shell takes it.
TEST(Build, MultisAreCountedAndRestoreNamed) {
    ScratchDir dir;
    Bytes multi_block = midi::k1::block_dump(midi::k1::multi_banks[0],
                                             Bytes(32 * 75, 0x10), 1);
    // The view skips the block's 8 header bytes and covers its first multi, 75 bytes long. It
    // points into multi_block, which therefore has to stay alive and unchanged while the dump is
    // made.
    Bytes one_multi = midi::k1::multi_dump(midi::k1::MultiView(multi_block.data() + 8, 75), 3, 1);
    // The space in the file name is deliberate: the suggested command must show the path in
    // quotes. The block's 32 multis and the separate one give the 33 expected below.
    write_file(dir / "my bank.syx", cat({singles("S", 3), multi_block, one_multi}));
    const fixtures::Run r = run({"build", dir / "lib.K1", dir / "my bank.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_lib(dir.path() / "lib.K1").patch_count, 3);
    EXPECT_NE(r.err.find("my bank.syx holds 33 multis, which a library does not keep (it holds "
                         "singles only); corvane-lib restore '" +
                         dir / "my bank.syx" + "' --only multis puts them into a K1"),
              std::string::npos)
        << r.err;
    // Multis that are passed over are reported as a plain note: the build still succeeds, and the
    // text must not call it a warning.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}
