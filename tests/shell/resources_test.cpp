#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "platform/exits.hpp"
#include "shell/program_end.hpp"
#include "shell/resource_text.hpp"
#include "shell/resources.hpp"
#include "shell/world.hpp"

namespace {

enum class Kind { none, general_error, missing_program_file, other };
// An exit the resource loader threw.
struct Ended {
    Kind kind = Kind::none;
    std::string detail;
};

// Loads the resources of `path` into a fresh world; the exit thrown, if any, lands in `exit`.
bool load(const std::string& path, shell::World& w, Ended& exit) {
    w.shell.program_file = path;
    try {
        shell::load_resources(w);
        return true;
    } catch (const shell::ProgramFileMissing& e) {
        exit = {Kind::missing_program_file, e.name};
        return false;
    } catch (const platform::ProgramExit& e) {
        exit = {e.kind == platform::ProgramExit::Kind::general_error ? Kind::general_error
                                                                     : Kind::other,
                e.detail};
        return false;
    }
}

TEST(ResourceLoad, ReadsTheBlockBackFromTheBuiltProgram) {
    shell::World w;
    Ended exit{};
    ASSERT_TRUE(load(CORVANE_BINARY, w, exit)) << exit.detail;
    EXPECT_EQ(w.res.wave_names, shell::wave_names_table());
    EXPECT_EQ(w.res.help_text, shell::help_text_table());
}

TEST(ResourceLoad, ProgramWithoutItsBlockIsReportedByName) {
    shell::World w;
    Ended exit{};
    ASSERT_FALSE(load(CORVANE_BARE_BINARY, w, exit));
    EXPECT_EQ(exit.kind, Kind::general_error);
    EXPECT_EQ(exit.detail,
              std::string(CORVANE_BARE_BINARY) + " -- resource block missing or damaged");
    EXPECT_TRUE(w.res.wave_names.empty());
}

// The running program is found through /proc, and reported under the name it really has.
TEST(ResourceLoad, OwnFileIsTheRunningExecutable) {
    shell::World w;
    Ended exit{};
    ASSERT_FALSE(load("", w, exit)); // the test program carries no block
    EXPECT_EQ(w.shell.program_file, "/proc/self/exe");
    EXPECT_EQ(std::filesystem::path(w.shell.file_name).filename(), "shell_tests");
    EXPECT_EQ(exit.kind, Kind::general_error);
}

// Nothing there, or nothing a program could be read from.
TEST(ResourceLoad, MissingProgramFile) {
    for (const char* path : {"/nonexistent/corvane", "/", "/dev/null"}) {
        shell::World w;
        Ended exit{};
        ASSERT_FALSE(load(path, w, exit)) << path;
        EXPECT_EQ(exit.kind, Kind::missing_program_file) << path;
        EXPECT_EQ(exit.detail, path);
    }
}

class CraftedProgram : public ::testing::Test {
  protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("corvane-res-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& name, const std::string& bytes) {
        auto p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
};

std::string le32(std::int64_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// Every way the position or the size can be wrong ends in the general error trap, naming the file.
TEST_F(CraftedProgram, BadBlocksEndInTheGeneralErrorTrap) {
    const std::string code(100, 'c');
    const std::string block = shell::resource_block();
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"three bytes", "abc"},
        {"position only", le32(0)},
        {"negative position", code + block + le32(-1)},
        {"position past the end", code + block + le32(1 << 30)},
        {"position one too far", code + block + le32(101)},
        {"position one too early", code + block + le32(99)},
        {"help text one byte short", code + block.substr(0, block.size() - 1) + le32(100)},
        {"wave names only", code + block.substr(0, 4352) + le32(100)},
    };
    for (const auto& [name, bytes] : cases) {
        shell::World w;
        Ended exit{};
        std::string path = write("prog", bytes);
        ASSERT_FALSE(load(path, w, exit)) << name;
        EXPECT_EQ(exit.kind, Kind::general_error) << name;
        EXPECT_EQ(exit.detail, path + " -- resource block missing or damaged") << name;
    }
}

TEST_F(CraftedProgram, BlockAtTheStartOfTheFileIsRead) {
    // Position 0 is a sound position: a file that is nothing but the block.
    std::string path = write("prog", shell::resource_block() + le32(0));
    shell::World w;
    Ended exit{};
    ASSERT_TRUE(load(path, w, exit)) << exit.detail;
    EXPECT_EQ(w.res.wave_names.substr(255 * 17), "Piano Noise Alt  ");
}

} // namespace

namespace {

// Every packaging tool strips what it installs; the copy in the program's own section must
// carry it through each usual way of doing that.
TEST_F(CraftedProgram, StrippedProgramStillFindsItsBlock) {
    std::vector<std::string> ways = {
        "strip",                                                  // cmake --install --strip
        "strip --strip-unneeded",                                 // install -s, libtool
        "strip --remove-section=.comment --remove-section=.note", // Debian's dh_strip
        "objcopy --strip-debug",
    };
    if (std::system("command -v llvm-strip >/dev/null") == 0) ways.push_back("llvm-strip");
    for (const auto& way : ways) {
        auto copy = dir / "corvane";
        std::filesystem::copy_file(CORVANE_BINARY, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(std::system((way + " " + copy.string()).c_str()), 0) << way;
        ASSERT_LT(std::filesystem::file_size(copy), std::filesystem::file_size(CORVANE_BINARY))
            << way;

        shell::World w;
        Ended exit{};
        ASSERT_TRUE(load(copy.string(), w, exit)) << way << ": " << exit.detail;
        EXPECT_EQ(w.res.wave_names, shell::wave_names_table()) << way;
        EXPECT_EQ(w.res.help_text, shell::help_text_table()) << way;
    }
}

} // namespace
