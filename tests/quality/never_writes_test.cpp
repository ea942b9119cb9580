// The program opens files read-only, whatever a session does: loading, browsing, ordering,
// searching and sending. Checked from outside, by tracing every open (and every call that changes
// a file by name) of the real binary and of any process it starts, and by comparing the library
// file before and after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corvane_test.hpp"

using namespace e2e;
using testing_support::PtyHarness;
using testing_support::PtyOptions;

namespace {

struct OpenCall {
    std::string line; // as strace wrote it
    std::string path;
    std::string flags; // everything after the path: flags and mode
    bool succeeded = false;
};

// Calls that change a file or a folder by name. The program has no reason to make any of them.
const std::vector<std::string> changing_calls = {
    "truncate", "rename",    "renameat", "renameat2", "unlink",      "unlinkat",    "rmdir",
    "mkdir",    "mkdirat",   "link",     "linkat",    "symlink",     "symlinkat",   "mknod",
    "mknodat",  "chmod",     "fchmodat", "chown",     "lchown",      "fchownat",    "utime",
    "utimes",   "utimensat", "setxattr", "lsetxattr", "removexattr", "lremovexattr"};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

// A line of strace -f -o: "PID NAME(ARGS) = RESULT". Returns NAME, or "" for any other line
// (a signal, an exit, a resumed call).
std::string call_name(const std::string& line) {
    std::size_t at = line.find(' ');
    if (at == std::string::npos) return {};
    at = line.find_first_not_of(' ', at);
    const std::size_t paren = line.find('(', at);
    if (at == std::string::npos || paren == std::string::npos) return {};
    return line.substr(at, paren - at);
}

// The opens of a trace: "PID openat(AT_FDCWD, "PATH", FLAGS[, MODE]) = FD" (or "= -1 ENOENT
// ..."); openat2 gives its flags in a structure after the path, creat implies its own.
std::vector<OpenCall> read_opens(const fs::path& trace) {
    std::vector<OpenCall> calls;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::string name = call_name(line);
        if (name != "open" && name != "openat" && name != "openat2" && name != "creat") continue;
        const std::size_t first = line.find('"');
        std::size_t last = first;
        while (last != std::string::npos) {
            last = line.find('"', last + 1);
            if (last == std::string::npos || line[last - 1] != '\\') break;
        }
        const std::size_t result = line.rfind(") = ");
        if (first == std::string::npos || last == std::string::npos || result == std::string::npos)
            continue;
        OpenCall c;
        c.line = line;
        c.path = line.substr(first + 1, last - first - 1);
        c.flags = name == "creat" ? "O_CREAT|O_WRONLY|O_TRUNC" : line.substr(last, result - last);
        c.succeeded = line.compare(result + 4, 2, "-1") != 0;
        calls.push_back(c);
    }
    return calls;
}

// Lines of the trace that record one of the changing calls.
std::vector<std::string> read_changes(const fs::path& trace) {
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const std::string name = call_name(line);
        if (std::find(changing_calls.begin(), changing_calls.end(), name) != changing_calls.end())
            lines.push_back(line);
    }
    return lines;
}

bool writable(const OpenCall& c) {
    return c.flags.find("O_WRONLY") != std::string::npos ||
           c.flags.find("O_RDWR") != std::string::npos ||
           c.flags.find("O_CREAT") != std::string::npos ||
           c.flags.find("O_TRUNC") != std::string::npos ||
           c.flags.find("O_TMPFILE") != std::string::npos;
}

struct FileState {
    std::string bytes;
    timespec mtime{}, ctime{};
    ino_t inode = 0;
};

FileState file_state(const fs::path& p) {
    FileState s;
    std::ifstream in(p, std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(in), {});
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) {
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        s.inode = st.st_ino;
    }
    return s;
}

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class NeverWrites : public CorvaneTest {
  protected:
    void SetUp() override {
        CorvaneTest::SetUp();
        if (IsSkipped()) return;
        if (std::string(STRACE_PROGRAM).empty() || access(STRACE_PROGRAM, X_OK) != 0)
            GTEST_SKIP() << "strace is not installed, so the program's opens cannot be traced";
        if (!k1sim_available()) GTEST_SKIP() << "k1sim is not built";
    }
};

TEST_F(NeverWrites, ASessionThatLoadsBrowsesAndSendsOpensNothingForWriting) {
    const fs::path library = dir.path() / "Public.K1";
    const fs::path trace = dir.path() / "opens.trace";
    // Older than now, so that an update of the times would show even within one clock tick.
    {
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, library.c_str(), past, 0), 0);
    }
    const FileState before = file_state(library);

    K1Sim k1(dir.path() / "k1.log");
    PtyOptions o;
    o.argv = {STRACE_PROGRAM,
              "-f",
              "-qq",
              "-o",
              trace.string(),
              "-e",
              "trace=open,openat,openat2,creat," + joined(changing_calls),
              "--",
              CORVANE_BINARY,
              "--sync-fd",
              std::to_string(PtyHarness::sync_fd),
              "--port",
              k1.port()};
    o.sync_flag = false;
    // LeakSanitizer cannot run under ptrace; in a sanitizer build it would end the traced program.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
    o.cwd = dir.path().string();
    {
        PtyHarness h(o);
        h.wait_ready();
        enter_browser(h);
        for (const char* key : {"PgDn", "Down", "Tab", "Ctrl+Right", "End", "Home", "Enter"}) {
            h.key(key);
            h.wait_ready();
        }
        ASSERT_TRUE(shows(h, 25, 70, "Sent to IA1", 7, 0)) << h.dump();
        h.type("pad");
        h.wait_ready();
        h.key("Enter");
        h.wait_ready();
        h.key("Esc");
        h.wait_ready();
        h.key("Esc");
        ASSERT_EQ(h.wait_exit(), 0) << h.dump();
    }

    const std::vector<OpenCall> calls = read_opens(trace);
    // The library itself must be among the traced opens, or the trace saw nothing.
    bool library_opened = false;
    for (const OpenCall& c : calls)
        library_opened |= c.succeeded && fs::path(c.path).filename() == "Public.K1";
    ASSERT_TRUE(library_opened) << "the trace holds no open of the library";

    for (const OpenCall& c : calls) {
        if (!writable(c)) continue;
        // The MIDI port is a device both read and written; the controlling terminal may be
        // reopened by the curses library. Neither is a file, and neither may be created.
        const bool device = c.path == k1.port() || c.path == "/dev/tty";
        const bool creates = c.flags.find("O_CREAT") != std::string::npos ||
                             c.flags.find("O_TRUNC") != std::string::npos;
        EXPECT_TRUE(device && !creates) << "opened for writing: " << c.line;
    }

    for (const std::string& line : read_changes(trace))
        ADD_FAILURE() << "changed a file by name: " << line;

    const FileState after = file_state(library);
    EXPECT_EQ(after.bytes, before.bytes) << "the library's bytes changed";
    EXPECT_TRUE(same_time(after.mtime, before.mtime)) << "the library's modification time changed";
    EXPECT_TRUE(same_time(after.ctime, before.ctime)) << "the library's status was changed";
    EXPECT_EQ(after.inode, before.inode) << "the library was replaced";
}

} // namespace
