// The library loader on fixtures: what it accepts, what it refuses and with which exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "library/library.hpp"
#include "library/load_failure.hpp"
#include "platform/exits.hpp"
#include "support/fixture.hpp"

namespace {

using library::Library;
using testing_support::Fixture;
using testing_support::FixtureGroup;
using testing_support::FixturePatch;
using testing_support::LibraryLayout;
using testing_support::put_word;
using testing_support::TempDir;

Fixture two_groups() {
    Fixture f;
    f.title = "  Studio  set   ";
    f.groups.push_back(FixtureGroup{" Br ss", {}});
    f.groups[0].patches.push_back(FixturePatch{.name = "Trumpet 1",
                                               .att = 80,
                                               .sus = 50,
                                               .tun = -3,
                                               .prim = 82,
                                               .sec = 78,
                                               .comment = "bright"});
    f.groups[0].patches.push_back(FixturePatch{.name = "Horn", .att = 20, .prim = 3, .sec = 3});
    f.groups.push_back(FixtureGroup{"Keys", {}});
    f.groups[1].patches.push_back(FixturePatch{.name = "Piano", .att = 120, .comment = "felt"});
    return f;
}

// How a load ended: one of the library's refusals, or a platform exit.
struct LoadEnd {
    enum class Kind { normal, missing_file, invalid_library, general_error, other };
    Kind kind;
    std::string detail;
};

// Loads the file, expecting an exit; returns it.
LoadEnd load_expecting_exit(std::string name) {
    using Kind = LoadEnd::Kind;
    Library lib;
    try {
        library::load_library(lib, name);
    } catch (const library::LoadFailure& e) {
        return {e.kind == library::LoadFailure::Kind::missing_file ? Kind::missing_file
                                                                   : Kind::invalid_library,
                e.detail};
    } catch (const platform::ProgramExit& e) {
        return {e.kind == platform::ProgramExit::Kind::general_error ? Kind::general_error
                                                                     : Kind::other,
                e.detail};
    }
    ADD_FAILURE() << "loaded " << name << " without an exit";
    return {Kind::normal, {}};
}

std::string not_valid(const std::string& name) {
    return name + " -- data file contents not valid for Corvane";
}

TEST(LoadLibrary, LoadsEveryFieldOfASoundLibrary) {
    Fixture f = two_groups();
    // Records stored in a shuffled order: the list order comes from the index alone.
    f.stored_index = std::vector<std::int16_t>{3, 1, 2};
    Library lib;
    std::string name;
    testing_support::load_fixture(lib, f, &name);

    EXPECT_EQ(lib.patch_count, 3);
    EXPECT_EQ(lib.group_count, 2);
    EXPECT_EQ(lib.patch_index, (std::vector<std::int16_t>{0, 3, 1, 2}));
    EXPECT_EQ(lib.group_start, (std::vector<std::int32_t>{0, 1, 3, 4}));
    EXPECT_EQ(lib.group_names, (std::vector<std::string>{"", " Br ss", "Keys  "}));
    EXPECT_EQ(lib.group_needs_sort, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(lib.column_offset, (std::array<std::int32_t, 8>{0, 30, 33, 36, 39, 42, 45, 81}));
    EXPECT_EQ(lib.column_block.size(), 81u);
    EXPECT_EQ(lib.library_title, "  Studio  set");
    EXPECT_EQ(lib.sent_slot, (std::vector<std::uint8_t>(4, 0)));
    EXPECT_TRUE(lib.file.is_open());

    // Record 3 holds the first listed patch, so its name comes first in the name column.
    EXPECT_EQ(lib.column_block.substr(20, 10), "Trumpet 1 ");
    std::string waves(256 * 17, '.');
    EXPECT_EQ(library::patch_row_text(lib, waves, 1).substr(0, 22), "Trumpet 1   80  50  -3");
    EXPECT_EQ(library::patch_row_text(lib, waves, 3).substr(0, 14), "Piano      120");

    // The patch records stay in the file, where sending reads them.
    std::string record(87, '\0');
    ASSERT_TRUE(lib.file.read_at(2 * 87, record.data(), 87));
    EXPECT_EQ(record, testing_support::k1_single("Trumpet 1", 82, 78));
}

TEST(LoadLibrary, EmptyLibraryOf86BytesIsValid) {
    // Any 86-byte file with both counts 0 is an empty library, whatever its lone group-start
    // word holds: it bounds no group.
    for (int lone_start : {1, 0, 0x7FFF}) {
        SCOPED_TRACE(lone_start);
        std::string bytes = testing_support::library_bytes(Fixture{});
        ASSERT_EQ(bytes.size(), 86u);
        testing_support::put_word(bytes, 0, lone_start);
        testing_support::TempDir dir;
        std::string name = (dir.path() / "empty.K1").string();
        std::ofstream(name, std::ios::binary) << bytes;
        Library lib;
        library::load_library(lib, name);
        EXPECT_EQ(lib.patch_count, 0);
        EXPECT_EQ(lib.group_count, 0);
        EXPECT_EQ(lib.patch_index.size(), 1u);
        EXPECT_EQ(lib.group_start, (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(lib.library_title, "");
        ASSERT_TRUE(library::read_list(lib));
        EXPECT_EQ(lib.sent_slot.size(), 1u);
    }
}

TEST(LoadLibrary, RefusesBrokenFilesWithTheirExit) {
    using Kind = LoadEnd::Kind;
    const Fixture f = two_groups();
    const std::string sound = testing_support::library_bytes(f);
    const LibraryLayout at{3, 2};
    struct Case {
        const char* what;
        std::string bytes;
        Kind kind;
        bool with_message; // the invalid-library message names the file
    };
    auto with_word = [&](std::int64_t offset, std::int16_t value) {
        std::string b = sound;
        put_word(b, offset, value);
        return b;
    };
    auto with_index = [&](std::int16_t a, std::int16_t b, std::int16_t c) {
        std::string bytes = sound;
        put_word(bytes, at.patch_index(), a);
        put_word(bytes, at.patch_index() + 2, b);
        put_word(bytes, at.patch_index() + 4, c);
        return bytes;
    };
    // Counts -1 patches and -2 groups: 116 * -1 + 8 * -2 + 86 = -46, never a length; -1 and
    // +15 give 116 * -1 + 120 + 86 = 90, which a 90-byte file matches.
    std::string negative(90, ' ');
    put_word(negative, 86, 15);
    put_word(negative, 88, -1);
    std::string negative_groups(86 + 116 - 8 * 1, ' '); // M = 1, N = -1
    put_word(negative_groups, negative_groups.size() - 4, -1);
    put_word(negative_groups, negative_groups.size() - 2, 1);

    const Case cases[] = {
        {"one byte longer", sound + '\0', Kind::invalid_library, true},
        {"one byte shorter", sound.substr(0, sound.size() - 1), Kind::invalid_library, true},
        {"counts claim more patches", with_word(at.counts() + 2, 4), Kind::invalid_library, true},
        {"counts at the extremes", with_word(at.counts() + 2, -32768), Kind::invalid_library, true},
        {"negative patch count matching the length", negative, Kind::general_error, false},
        {"negative group count matching the length", negative_groups, Kind::general_error, false},
        {"three bytes", "\x00\x00\x00", Kind::general_error, false},
        {"no bytes at all", "", Kind::general_error, false},
        {"index value 0", with_index(0, 2, 3), Kind::invalid_library, true},
        {"index value past M", with_index(1, 2, 4), Kind::invalid_library, true},
        {"index value negative", with_index(1, -2, 3), Kind::invalid_library, true},
        {"index value repeated", with_index(1, 2, 2), Kind::invalid_library, true},
        {"first group starts past 1", with_word(at.group_starts(), 2), Kind::invalid_library, true},
        {"first group starts at 0", with_word(at.group_starts(), 0), Kind::invalid_library, true},
        {"empty group", with_word(at.group_starts() + 2, 1), Kind::invalid_library, true},
        {"group starts going back", with_word(at.group_starts() + 2, 0), Kind::invalid_library,
         true},
        {"end is not M + 1", with_word(at.group_starts() + 4, 5), Kind::invalid_library, true},
        {"end falls short", with_word(at.group_starts() + 4, 3), Kind::invalid_library, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string name = dir.write("case.K1", c.bytes);
        const LoadEnd e = load_expecting_exit(name);
        EXPECT_EQ(e.kind, c.kind) << c.what;
        if (c.with_message) {
            EXPECT_EQ(e.detail, not_valid(name)) << c.what;
        }
        // The loader only ever reads.
        std::ifstream in(name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes) << c.what;
    }
}

TEST(LoadLibrary, PatchesOutsideAnyGroupAreRefused) {
    // M = 1, N = 0: the length matches, but group start 1 must be both 1 and M + 1.
    Fixture f;
    f.groups.push_back(FixtureGroup{"Only", {FixturePatch{.name = "Lost"}}});
    std::string bytes = testing_support::library_bytes(f);
    std::string orphan = bytes.substr(0, 89 + 2) + bytes.substr(89 + 4 + 0, 27) +
                         bytes.substr(bytes.size() - 84, 80);
    orphan += std::string("\x00\x00\x01\x00", 4);
    ASSERT_EQ(orphan.size(), 116u + 86u);
    TempDir dir;
    const std::string name = dir.write("orphan.K1", orphan);
    EXPECT_EQ(load_expecting_exit(name).detail, not_valid(name));
}

TEST(LoadLibrary, GroupLimitOfTheScreen) {
    auto groups_of_one = [](int n) {
        Fixture f;
        for (int g = 1; g <= n; ++g)
            f.groups.push_back(FixtureGroup{"G" + std::to_string(g), {FixturePatch{.name = "P"}}});
        return f;
    };
    Library lib;
    testing_support::load_fixture(lib, groups_of_one(187));
    EXPECT_EQ(lib.group_count, 187);

    const std::string name = testing_support::write_temp_library(groups_of_one(188));
    const LoadEnd e = load_expecting_exit(name);
    EXPECT_EQ(e.kind, LoadEnd::Kind::invalid_library);
    EXPECT_EQ(e.detail, name + " -- too many groups for the screen (at most 187)");
}

TEST(LoadLibrary, AcceptsLibrariesPastTheOriginalCapacity) {
    // 1,214 patches need a column block over 32,767 bytes; 32,767 is the most a count can say.
    for (int m : {1214, 32767}) {
        testing_support::RandomFixtureOptions options;
        options.patches = m;
        options.groups = 187;
        const Fixture f = testing_support::random_fixture(7, options);
        Library lib;
        testing_support::load_fixture(lib, f);
        EXPECT_EQ(lib.patch_count, m);
        EXPECT_EQ(lib.column_block.size(), 27u * static_cast<unsigned>(m));
        EXPECT_EQ(lib.column_offset[7], 27 * m);
        EXPECT_EQ(lib.group_start[188], m + 1);
    }
}

TEST(LoadLibrary, TitleOfBlanksIsEmptyAndGroupNamesKeepTheirBlanks) {
    Fixture f;
    f.title = std::string(80, ' ');
    f.groups.push_back(FixtureGroup{"  ab  ", {FixturePatch{.name = "P"}}});
    Library lib;
    testing_support::load_fixture(lib, f);
    EXPECT_EQ(lib.library_title, "");
    EXPECT_EQ(lib.group_names[1], "  ab  ");
}

class LoadLibraryNames : public ::testing::Test {
  protected:
    // Runs in a fresh folder "here" inside a temporary one, so that relative names (also those
    // going up with "..") mean files of the test's own.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::create_directory(dir_.path() / "here");
        std::filesystem::current_path(dir_.path() / "here");
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(LoadLibraryNames, NameRules) {
    const std::string bytes = testing_support::library_bytes(two_groups());
    dir_.write("here/Public.K1", bytes);
    dir_.write("here/mylib.K1", bytes);
    dir_.write("here/mylib.dat", bytes);
    dir_.write("here/a.b/mylib", bytes);
    dir_.write("there/mylib", bytes);
    dir_.write("here/sub/deep", bytes); // never opened: the name has no point, so ".K1" is added

    struct Case {
        std::string given, opened;
    };
    const Case cases[] = {
        {"", "Public.K1"},
        {"mylib", "mylib.K1"},
        {"mylib.dat", "mylib.dat"},
        {"a.b/mylib", "a.b/mylib"},
        {"./a.b/mylib", "./a.b/mylib"},
        {"../there/mylib", "../there/mylib"},
    };
    for (const Case& c : cases) {
        Library lib;
        std::string name = c.given;
        library::load_library(lib, name);
        EXPECT_EQ(name, c.opened) << '"' << c.given << '"';
        EXPECT_EQ(lib.patch_count, 3) << c.given;
    }
    const LoadEnd e = load_expecting_exit("sub/deep");
    EXPECT_EQ(e.kind, LoadEnd::Kind::missing_file);
    EXPECT_EQ(e.detail, "sub/deep.K1");
}

TEST_F(LoadLibraryNames, MissingFilesAreReportedAndNeverCreated) {
    std::filesystem::create_directory("folder.K1");
    ASSERT_EQ(::mkfifo("pipe.K1", 0600), 0);                 // opening it would wait for a writer
    std::filesystem::create_symlink("/dev/null", "null.K1"); // a device: no length to test
    for (std::string given : {"nosuch.K1", "nosuch", "", "folder.K1", "pipe.K1", "null.K1"}) {
        const LoadEnd e = load_expecting_exit(given);
        EXPECT_EQ(e.kind, LoadEnd::Kind::missing_file) << given;
        const std::string expected = given.empty()       ? "Public.K1"
                                     : given == "nosuch" ? "nosuch.K1"
                                                         : given;
        EXPECT_EQ(e.detail, expected);
    }
    EXPECT_FALSE(std::filesystem::exists("nosuch.K1"));
    EXPECT_FALSE(std::filesystem::exists("Public.K1"));
}

// The name is swapped, over and over, between a library and a named pipe while the program
// loads it. Whatever the name holds at the open is what is tested, so each load either gets
// the library or reports a missing file; none waits on the pipe. Run in a child process, so a
// load that does wait is seen as a hang and ended.
TEST_F(LoadLibraryNames, APipeSwappedInUnderTheNameNeverHoldsTheLoadUp) {
    dir_.write("here/lib.K1", testing_support::library_bytes(two_groups()));
    ASSERT_EQ(::mkfifo("other", 0600), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop) ::renameat2(AT_FDCWD, "lib.K1", AT_FDCWD, "other", RENAME_EXCHANGE);
        });
        int loaded = 0, missing = 0, other = 0;
        for (int i = 0; i < 2000; ++i) {
            Library lib;
            std::string name = "lib.K1";
            try {
                library::load_library(lib, name);
                ++loaded;
            } catch (const library::LoadFailure& e) {
                ++(e.kind == library::LoadFailure::Kind::missing_file ? missing : other);
            } catch (const platform::ProgramExit&) {
                ++other;
            }
        }
        stop = true;
        swapper.join();
        ::_exit(other == 0 && loaded + missing == 2000 ? 0 : 3);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "a load waited on the named pipe";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "a load ended in something but the library or a missing file";
}

TEST_F(LoadLibraryNames, UnreadableFileIsMissing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can read a file without read permission";
    const std::string name = dir_.write("locked.K1", testing_support::library_bytes(two_groups()));
    std::filesystem::permissions(name, std::filesystem::perms::none);
    EXPECT_EQ(load_expecting_exit(name).kind, LoadEnd::Kind::missing_file);
}

} // namespace

namespace {

// Damaged copies of a sound library: single words of the index, the group starts or the counts
// overwritten, or the file cut or grown. The loader either accepts a sound library or ends with
// one of its exits; under the sanitizers this also shows that nothing is read out of bounds.
TEST(LoadLibrary, DamagedFilesLoadSoundlyOrExitCleanly) {
    testing_support::RandomFixtureOptions options;
    options.patches = 23;
    options.groups = 6;
    const std::string sound =
        testing_support::library_bytes(testing_support::random_fixture(11, options));
    const LibraryLayout at{23, 6};
    std::mt19937 rng(5);
    auto below = [&](std::int64_t n) {
        return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(n));
    };
    const std::int16_t nasty[] = {0, 1, -1, 2, 6, 7, 22, 23, 24, 25, 187, 188, -32768, 32767};

    TempDir dir;
    int accepted = 0;
    for (int trial = 0; trial < 400; ++trial) {
        std::string bytes = sound;
        const int what = static_cast<int>(below(4));
        const std::int16_t value = nasty[below(std::size(nasty))];
        if (what == 0) put_word(bytes, at.patch_index() + 2 * below(23), value);
        if (what == 1) put_word(bytes, at.group_starts() + 2 * below(7), value);
        if (what == 2) put_word(bytes, at.counts() + 2 * below(2), value);
        if (what == 3)
            bytes.resize(
                static_cast<std::size_t>(below(static_cast<std::int64_t>(sound.size()) + 200)),
                'x');

        const std::string name = dir.write("damaged.K1", bytes);
        Library lib;
        std::string opened = name;
        try {
            library::load_library(lib, opened);
        } catch (const library::LoadFailure& e) {
            EXPECT_TRUE(e.kind == library::LoadFailure::Kind::invalid_library) << trial;
            continue;
        } catch (const platform::ProgramExit& e) {
            EXPECT_TRUE(e.kind == platform::ProgramExit::Kind::general_error) << trial;
            continue;
        }
        ++accepted;
        ASSERT_TRUE(library::read_list(lib)) << trial;
        // Accepted: every invariant the rest of the program leans on holds.
        const int m = lib.patch_count, n = lib.group_count;
        ASSERT_EQ(lib.patch_index.size(), static_cast<std::size_t>(m) + 1);
        ASSERT_EQ(lib.group_start.size(), static_cast<std::size_t>(n) + 2);
        ASSERT_EQ(lib.column_block.size(), static_cast<std::size_t>(27 * m));
        ASSERT_LE(n, library::max_groups);
        std::vector<int> seen(static_cast<std::size_t>(m) + 1, 0);
        for (int i = 1; i <= m; ++i) {
            const int r = lib.patch_index[static_cast<std::size_t>(i)];
            ASSERT_TRUE(r >= 1 && r <= m && ++seen[static_cast<std::size_t>(r)] == 1) << trial;
        }
        ASSERT_EQ(lib.group_start[1], 1);
        ASSERT_EQ(lib.group_start[static_cast<std::size_t>(n) + 1], m + 1);
        for (int g = 1; g <= n; ++g)
            ASSERT_LT(lib.group_start[static_cast<std::size_t>(g)],
                      lib.group_start[static_cast<std::size_t>(g) + 1]);
    }
    EXPECT_GT(accepted, 0); // some damage (a word rewritten with its own value) is harmless
}

} // namespace

TEST(LoadLibrary, TheListStaysInTheFileUntilItIsRead) {
    Fixture f = two_groups();
    f.stored_index = std::vector<std::int16_t>{3, 1, 2};
    std::string name = testing_support::write_temp_library(f);
    Library lib;
    library::load_library(lib, name);
    EXPECT_TRUE(lib.column_block.empty());
    EXPECT_FALSE(library::list_held(lib));
    // Rows and orderings of a library without its columns are program faults, never reads.
    const std::string waves(256 * 17, '.');
    EXPECT_THROW((void)library::patch_row_text(lib, waves, 1), platform::ProgramExit);
    EXPECT_THROW(library::sort_group(lib, 1), platform::ProgramExit);

    ASSERT_TRUE(library::read_list(lib));
    EXPECT_EQ(lib.column_block.size(), 81u);
    EXPECT_EQ(lib.column_block.substr(20, 10), "Trumpet 1 ");
    EXPECT_EQ(library::patch_row_text(lib, waves, 1).substr(0, 22), "Trumpet 1   80  50  -3");

    // Held from then on: a change to the file no longer reaches them.
    Library again;
    library::load_library(again, name);
    std::ofstream(name, std::ios::binary | std::ios::app) << 'x';
    EXPECT_TRUE(library::read_list(lib));
    EXPECT_FALSE(library::read_list(again));
    EXPECT_TRUE(library::changed_on_disk(again));
    EXPECT_TRUE(again.column_block.empty());

    // A library that lists its records in order keeps no index and no marks until the list is
    // read; the marks then stay as they are.
    std::string plain = testing_support::write_temp_library(two_groups());
    Library in_order;
    library::load_library(in_order, plain);
    EXPECT_TRUE(in_order.patch_index.empty());
    EXPECT_TRUE(in_order.sent_slot.empty());
    EXPECT_THROW((void)library::patch_row_text(in_order, waves, 1), platform::ProgramExit);
    ASSERT_TRUE(library::read_list(in_order));
    EXPECT_EQ(in_order.patch_index, (std::vector<std::int16_t>{0, 1, 2, 3}));
    EXPECT_EQ(in_order.sent_slot, (std::vector<std::uint8_t>(4, 0)));
    in_order.sent_slot[2] = 5;
    ASSERT_TRUE(library::read_list(in_order));
    EXPECT_EQ(in_order.sent_slot[2], 5);
}
