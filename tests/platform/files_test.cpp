// A library file's identity while it is open: what the user does to the file from a shell is
// seen as a change exactly when the open file's contents may no longer be what was loaded.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "platform/files.hpp"
#include "support/fixture.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A command as the user would type it, run without a shell between.
::testing::AssertionResult run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return ::testing::AssertionFailure() << "cannot run " << args[0];
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << args[0] << " failed";
    return ::testing::AssertionSuccess();
}

// Sets a file's access and modification times to one fixed moment long past.
void set_old_times(const fs::path& p) {
    const timespec old[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
}

// File times come from the kernel's coarse clock: once it has moved on, a time stamped now
// differs from every one stamped before.
void let_file_clock_tick() {
    timespec start{}, now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    do {
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

TEST(FileIdentity, WhatTheUserDoesToAnOpenLibrary) {
    struct Case {
        const char* what;
        std::vector<std::string> command; // "A" and "B" stand for the two files' paths
        bool changed;
    };
    // A.K1 is open; B.K1 is another library of the same size with the same times.
    const Case cases[] = {
        {"read, nothing written", {"cat", "A"}, false},
        {"its times set to what they were", {"touch", "-r", "B", "A"}, true},
        {"cp B over A: same inode, new contents", {"cp", "B", "A"}, true},
        {"cp -p B over A: size and modification time kept too", {"cp", "-p", "B", "A"}, true},
        {"touched", {"touch", "A"}, true},
        {"B renamed over A: the open file lost its name", {"mv", "B", "A"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        const fs::path a = dir.write("A.K1", std::string(3000, 'a'));
        const fs::path b = dir.write("B.K1", std::string(3000, 'b'));
        set_old_times(a);
        set_old_times(b);

        platform::ReadOnlyFile file;
        ASSERT_TRUE(file.open_regular(a));
        const auto then = file.identity();
        ASSERT_TRUE(then);
        EXPECT_EQ(then->size, 3000);
        EXPECT_EQ(then->modified_ns, 1'600'000'000'123'456'789);
        EXPECT_FALSE(platform::changed_since(file, *then));

        let_file_clock_tick();
        std::vector<std::string> command = c.command;
        for (auto& arg : command) {
            if (arg == "A") arg = a.string();
            if (arg == "B") arg = b.string();
        }
        ASSERT_TRUE(run(command));
        EXPECT_EQ(platform::changed_since(file, *then), c.changed);
        EXPECT_EQ(file.identity()->inode, then->inode) << "the open file keeps its inode";
    }
}

TEST(FileIdentity, AFileNotOpenHasNoneAndCountsAsChanged) {
    platform::ReadOnlyFile file;
    EXPECT_FALSE(file.identity());
    EXPECT_TRUE(platform::changed_since(file, platform::FileIdentity{}));
}

} // namespace
