// Paths that are not plain files, or that name one file twice, given to every command that reads
// or writes: each is refused by name, at once, without waiting on it, without holding it in
// memory, and nothing on disk changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "fixtures.hpp"
#include "output.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

Bytes two_singles() {
    return cat(
        {midi::k1::single_dump(simple("One"), 0, 1), midi::k1::single_dump(simple("Two"), 1, 1)});
}

// What a folder holds, down to each entry's inode and bytes: a refused command must leave it
// exactly so. Folders are followed one level (an output that is a folder must stay empty).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                           std::to_string(st.st_nlink) + " " + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode)) {
            // Bytes up to 64 KB and the time of the last change: the 3 GB file of a test below
            // is neither read whole nor held.
            what +=
                " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
            std::ifstream in(e.path(), std::ios::binary);
            std::string head(65536, '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            what += " " + head.substr(0, static_cast<std::size_t>(in.gcount()));
        } else if (S_ISLNK(st.st_mode)) {
            what += " -> " + fs::read_symlink(e.path()).string();
        }
        out[fs::relative(e.path(), dir).string()] = what;
    }
    return out;
}

bool can_make_device(const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0; // as /dev/null
}

} // namespace

// Every output a command can be given, as something other than a new or replaceable file.
TEST(HostilePaths, OutputsThatAreNoPlainFileOrAnInputAreRefused) {
    ScratchDir dir;
    const std::string d = dir.path().string();
    write_file(dir / "in.syx", two_singles());
    ASSERT_EQ(run({"build", dir / "lib.K1", dir / "in.syx"}).status, 0);
    const bool device = can_make_device(dir / "device");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::link((dir / "in.syx").c_str(), (dir / "hard.syx").c_str()), 0);
    ASSERT_EQ(::link((dir / "lib.K1").c_str(), (dir / "hard.K1").c_str()), 0);
    const std::string no_port = dir / "no-such-port"; // reached only if the refusal failed

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        bool needs_device = false;
    };
    const std::string regular = "not a regular file (corvane-lib writes only regular files)";
    const Case cases[] = {
        {"build into a device",
         {"build", dir / "device", "--force", dir / "in.syx"},
         "device is a character device",
         true},
        {"build into a named pipe",
         {"build", dir / "fifo", "--force", dir / "in.syx"},
         "fifo is a named pipe"},
        {"build into a folder",
         {"build", dir / "folder", "--force", dir / "in.syx"},
         "folder is a folder"},
        {"build over its input, spelled another way",
         {"build", d + "/folder/../in.syx", "--force", dir / "in.syx"},
         "are one file"},
        {"build over a hard link of its input",
         {"build", dir / "hard.syx", "--force", dir / "in.syx"},
         "are one file"},
        {"build over its manifest",
         {"build", d + "/./m.txt", "--force", "--manifest", dir / "m.txt"},
         "are one file"},
        {"export into a device",
         {"export", dir / "lib.K1", dir / "device", "--force"},
         "device is a character device",
         true},
        {"export into a named pipe",
         {"export", dir / "lib.K1", dir / "fifo", "--force"},
         "fifo is a named pipe"},
        {"export into a folder", {"export", dir / "lib.K1", dir / "folder"}, "folder is a folder"},
        {"export over its library, spelled another way",
         {"export", dir / "lib.K1", d + "//lib.K1", "--force"},
         "are one file"},
        {"export over a hard link of its library",
         {"export", dir / "lib.K1", dir / "hard.K1", "--force"},
         "are one file"},
        {"fetch into a device",
         {"fetch", dir / "device", "--force", "--port", no_port},
         "device is a character device",
         true},
        {"fetch into a named pipe",
         {"fetch", dir / "fifo", "--force", "--port", no_port},
         "fifo is a named pipe"},
        {"fetch --syx into a named pipe",
         {"fetch", dir / "new.K1", "--syx", dir / "fifo", "--force", "--port", no_port},
         "fifo is a named pipe"},
        {"fetch into a folder", {"fetch", dir / "folder", "--port", no_port}, "folder is a folder"},
        {"fetch, both outputs one new file spelled two ways",
         {"fetch", "--port", no_port, d + "/new.K1", "--syx", d + "/folder/../new.K1"},
         "must be different files"},
        {"fetch, both outputs one file through a hard link",
         {"fetch", dir / "lib.K1", "--syx", dir / "hard.K1", "--force", "--port", no_port},
         "must be different files"},
    };
    write_text(dir / "m.txt", "group G\nadd in.syx\n");
    const auto before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_device && !device) {
            std::cout << "[  SKIPPED ] " << c.what << ": mknod is not permitted here\n";
            continue;
        }
        fixtures::Run r = run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (std::string(c.message).find(" is ") != std::string::npos) {
            EXPECT_NE(r.err.find(regular), std::string::npos) << r.err;
        }
        EXPECT_EQ(r.err.find("MIDI port"), std::string::npos) << "the K1 was asked: " << r.err;
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // Without --force the answer is the same: the kind of file, not that it exists.
    fixtures::Run r = run({"build", dir / "fifo", dir / "in.syx"});
    EXPECT_NE(r.err.find("fifo is a named pipe"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
    if (!device) GTEST_SKIP() << "mknod is not permitted here, so the device rows did not run";
}

// A symbolic link as the output is replaced by the new file; what it pointed to is left alone,
// also when that is a device.
TEST(HostilePaths, ASymbolicLinkOutputIsReplacedAndItsTargetLeftAlone) {
    ScratchDir dir;
    write_file(dir / "in.syx", two_singles());
    write_text(dir / "precious", "precious");
    fs::create_symlink(dir / "precious", dir.path() / "link.K1");
    fs::create_symlink("/dev/null", dir.path() / "null.K1");
    for (const char* name : {"link.K1", "null.K1"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(run({"build", dir / name, dir / "in.syx"}).err.find("exists (use --force"),
                  std::string::npos);
        fixtures::Run r = run({"build", dir / name, "--force", dir / "in.syx"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / name)));
    }
    EXPECT_EQ(read_file(dir / "precious"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Inputs that would wait for ever or never end, and one far too long to be a library: the real
// program refuses each at once, holding no more than a few megabytes.
TEST(HostilePaths, InputsThatWaitNeverEndOrAreTooLongAreRefusedAtOnce) {
    ScratchDir dir;
    const std::string d = dir.path().string();
    write_file(dir / "in.syx", two_singles());
    ASSERT_EQ(run({"build", dir / "lib.K1", dir / "in.syx"}).status, 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A hole of 3 GB: costs nothing on disk, but would be 3 GB in memory.
    {
        int fd = ::open((dir / "sparse.syx").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);
        ::close(fd);
    }
    for (const char* name : {"fifo", "sparse.syx"})
        write_text(dir / (std::string("m-") + name), std::string("group G\nadd ") + name + "\n");
    write_text(dir / "m-zero", "group G\nadd /dev/zero\n");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        std::string stdin_path = "/dev/null";
    };
    const std::string out = dir / "out.K1";
    const std::string too_long = "no file corvane-lib reads can be longer than the largest library";
    const Case cases[] = {
        {"build from a named pipe", {"build", out, dir / "fifo"}, "fifo is a named pipe"},
        {"build from /dev/zero", {"build", out, "/dev/zero"}, "/dev/zero is a character device"},
        {"build from a 3 GB file", {"build", out, dir / "sparse.syx"}, "3221225472 bytes"},
        {"build from /dev/zero as standard input",
         {"build", out, "-"},
         too_long.c_str(),
         "/dev/zero"},
        {"a manifest naming a named pipe",
         {"build", out, "--manifest", dir / "m-fifo"},
         "fifo is a named pipe"},
        {"a manifest naming /dev/zero",
         {"build", out, "--manifest", dir / "m-zero"},
         "/dev/zero is a character device"},
        {"a manifest naming a 3 GB file",
         {"build", out, "--manifest", dir / "m-sparse.syx"},
         too_long.c_str()},
        {"the manifest a named pipe",
         {"build", out, "--manifest", dir / "fifo"},
         "fifo is a named pipe"},
        {"the manifest /dev/zero on standard input",
         {"build", out, "--manifest", "-"},
         too_long.c_str(),
         "/dev/zero"},
        {"check a named pipe", {"check", dir / "fifo"}, "fifo is a named pipe"},
        {"list /dev/zero", {"list", "/dev/zero"}, "/dev/zero is a character device"},
        {"list a 3 GB file", {"list", dir / "sparse.syx"}, too_long.c_str()},
        {"export from a named pipe",
         {"export", dir / "fifo", dir / "x.syx"},
         "fifo is a named pipe"},
        {"check /dev/zero as standard input", {"check", "-"}, too_long.c_str(), "/dev/zero"},
    };
    const auto before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child r = run_binary(CORVANE_LIB_BINARY, c.args, c.stdin_path, d);
        ASSERT_FALSE(r.hung) << "still running after a minute";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The largest library is 3.8 MB; a program holding a few times that has read no more.
        // The figure includes this test program, which the child was forked from (and which
        // grows under a sanitizer as it goes).
        EXPECT_LT(r.max_rss_kb, std::max(r.forked_rss_kb, 24L * 1024) + 16 * 1024);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// A file of nothing but F0 bytes starts a message at every byte and ends it at the next: each a
// cut-off message. The first few are named, the rest counted on one line.
TEST(HostilePaths, AFileOfFaultsGivesAFewLinesAndACount) {
    ScratchDir dir;
    write_file(dir / "f0.syx", Bytes(1'000'000, 0xF0));
    fixtures::Run r = run({"build", dir / "out.K1", dir / "f0.syx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 5 + 1 + 1) << r.err;
    EXPECT_NE(r.err.find("f0.syx: 999995 more truncated SysEx messages not shown"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.K1"));
}

// A name of 254 characters is as long as the folder allows less one: the temporary file beside
// it must not need a longer one.
TEST(HostilePaths, AnOutputNameAsLongAsTheSystemAllows) {
    ScratchDir dir;
    write_file(dir / "in.syx", two_singles());
    for (std::size_t length : {254u, 255u}) {
        const std::string name = std::string(length - 3, 'n') + ".K1";
        fixtures::Run r = run({"build", dir / name, dir / "in.syx"});
        EXPECT_EQ(r.status, 0) << length << ": " << r.err;
        EXPECT_TRUE(fs::is_regular_file(dir / name)) << length;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}
