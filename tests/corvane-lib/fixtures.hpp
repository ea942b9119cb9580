// Small builders for the library tool's tests: K1 patches with chosen envelopes, SysEx streams,
// scratch folders, and a way to run the command in-process.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "commands.hpp"
#include "k1sim/k1sim_process.hpp"
#include "library_file.hpp"
#include "midi/k1_messages.hpp"
#include "patch_ranges.hpp"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// One source of a constructed patch; envelope values 0..100.
struct Src {
    int wave = 1, level = 100, delay = 0, attack = 0, decay = 0, sustain = 100;
    int coarse = 84, fine = 50; // coarse < 0: fixed key -coarse - 1 (see fixed())
    bool muted = false;
};
inline Src fixed(Src s, int key) {
    s.coarse = -key - 1;
    return s;
}

inline library::PatchRecord patch(const std::string& name, std::initializer_list<Src> sources) {
    library::PatchRecord p{};
    p.fill(50);
    for (int i = 0; i < 10; ++i)
        p[i] = static_cast<std::uint8_t>(i < int(name.size()) ? name[i] : ' ');
    p[10] = 80;
    p[11] = sources.size() > 2 ? 0x04 : 0x00;
    p[15] = 2;
    p[17] = 0;
    p[22] = 0;
    // A K1 single has four sources; more would write past the patch.
    if (sources.size() > 4) throw std::invalid_argument("a K1 single has at most 4 sources");
    for (std::size_t s = 0; s < 4; ++s) {
        if (s >= sources.size()) {
            p[39 + s] = 0, p[35 + s] = 0x02, p[27 + s] = 84, p[31 + s] = 0;
            continue;
        }
        const Src& src = sources.begin()[s];
        int w = src.wave - 1;
        p[31 + s] = static_cast<std::uint8_t>(w & 0x7F);
        p[35 + s] = static_cast<std::uint8_t>((w >> 7) | (src.coarse >= 0 ? 0x02 : 0));
        p[27 + s] = static_cast<std::uint8_t>(src.coarse >= 0 ? src.coarse : -src.coarse - 1);
        p[23 + s] = static_cast<std::uint8_t>(src.fine);
        p[39 + s] = static_cast<std::uint8_t>(src.level);
        p[43 + s] = static_cast<std::uint8_t>(src.delay);
        p[47 + s] = static_cast<std::uint8_t>(src.attack);
        p[51 + s] = static_cast<std::uint8_t>(src.decay);
        p[55 + s] = static_cast<std::uint8_t>(src.sustain);
        p[59 + s] = 30;
        if (src.muted) p[22] |= static_cast<std::uint8_t>(1u << s);
    }
    return p;
}

// A patch named `name` with one plain source, for tests that only count patches.
inline library::PatchRecord simple(const std::string& name, int wave = 1) {
    return patch(name, {Src{.wave = wave}, Src{.wave = wave, .level = 0}});
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The block dump of the 32 records from `first` on, to the bank of slot_base (0, 32, 64 or 96).
inline Bytes block_dump(const library::PatchRecord* first, int slot_base, int channel) {
    return midi::k1::block_dump(std::span<const library::PatchRecord, 32>(first, 32),
                                midi::k1::bank_of(slot_base), channel);
}

inline Bytes block_of(const std::string& prefix, int slot_base = 0) {
    std::vector<library::PatchRecord> ps;
    for (int i = 0; i < 32; ++i) ps.push_back(simple(prefix + std::to_string(i + 1), i + 1));
    return fixtures::block_dump(ps.data(), slot_base, 1);
}

inline Bytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The library a command wrote, read back; a library that does not read fails the test.
inline corvlib::LibraryView read_lib(const std::filesystem::path& path) {
    std::string why;
    auto lib = corvlib::read_library(read_file(path), why);
    EXPECT_TRUE(lib) << why;
    return lib.value_or(corvlib::LibraryView{});
}
inline void write_file(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline void write_text(const std::filesystem::path& p, const std::string& t) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << t;
}

// How many times `head` stands in `all`.
inline int occurrences(const Bytes& all, const Bytes& head) {
    int n = 0;
    for (auto it = all.begin();
         (it = std::search(it, all.end(), head.begin(), head.end())) != all.end(); ++it)
        ++n;
    return n;
}
// Every byte a k1sim received, from its --log file (which it keeps up to date while it runs).
inline Bytes k1_received(const std::filesystem::path& log) {
    const Bytes text = read_file(log);
    return k1sim_test::log_received(std::string(text.begin(), text.end()));
}
// The 128 singles a k1sim held when it ended, from its --dump-memory file; internal slots 0-63,
// then the card.
inline std::vector<library::PatchRecord> k1_memory(const std::filesystem::path& dump) {
    const Bytes m = read_file(dump);
    std::vector<library::PatchRecord> out(128);
    if (m.size() != 128u * 87u) return ADD_FAILURE() << "no memory dump", out;
    for (std::size_t s = 0; s < 128; ++s) std::copy_n(m.begin() + s * 87, 87, out[s].begin());
    return out;
}

// A fresh folder per test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("corvane-lib-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct Run {
    int status;
    std::string out, err;
};
inline Run run(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = corvlib::run_command(args, out, err);
    return {status, out.str(), err.str()};
}

// A real program in a child process, with standard input from `stdin_path`. Returns its exit
// status, its standard error and the most memory it held; its output files go into `scratch`
// and are removed again. A child still running after a minute
// is taken for a hang, killed and reported.
struct Child {
    int status = -1;
    bool hung = false;
    std::string out, err;
    long max_rss_kb = 0;
    // This test program's resident memory when the child was forked: the child's figure is at
    // least this, whatever the program itself held.
    long forked_rss_kb = 0;
};
// This process's resident memory now, from /proc.
inline long resident_now_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}
inline Child run_binary(const std::string& binary, const std::vector<std::string>& args,
                        const std::string& stdin_path, const std::string& scratch) {
    const std::string err_path = scratch + "/.stderr", out_path = scratch + "/.stdout";
    const long forked_rss_kb = resident_now_kb();
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open(stdin_path.c_str(), O_RDONLY | O_NONBLOCK);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::fcntl(in, F_SETFL, 0);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Child c;
    c.forked_rss_kb = forked_rss_kb;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    struct rusage use {};
    for (;;) {
        pid_t done = ::wait4(pid, &status, WNOHANG, &use);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &use);
            c.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.max_rss_kb = use.ru_maxrss;
    Bytes e = read_file(err_path), o = read_file(out_path);
    c.err.assign(e.begin(), e.end());
    c.out.assign(o.begin(), o.end());
    std::filesystem::remove(err_path), std::filesystem::remove(out_path);
    return c;
}

// corvane-lib as its own process while the test goes on: its standard output and error are
// pipes the test reads (or closes).
struct LibProcess {
    explicit LibProcess(std::vector<std::string> args) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
            std::vector<char*> argv;
            static char name[] = CORVANE_LIB_BINARY;
            argv.push_back(name);
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(CORVANE_LIB_BINARY, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        stdout_fd = out[0];
        stderr_fd = err[0];
    }
    LibProcess(const LibProcess&) = delete;
    LibProcess& operator=(const LibProcess&) = delete;
    ~LibProcess() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        close_stdout();
        ::close(stderr_fd);
    }
    // The wait status once it has ended, polling until `limit`; -1 if it is still running.
    int wait_for(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Everything on the stream until it ends or two seconds pass.
    static std::string drain(int fd) {
        std::string text;
        char buf[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }
    std::string err() { return drain(stderr_fd); }
    std::string out() { return drain(stdout_fd); }
    // One line of standard output, without its newline; empty at its end.
    std::string out_line() {
        std::string line;
        char c;
        while (::read(stdout_fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void close_stdout() {
        if (stdout_fd >= 0) ::close(stdout_fd);
        stdout_fd = -1;
    }

    pid_t pid = -1;
    int stdout_fd = -1, stderr_fd = -1;
};

inline std::string testdata(const std::string& name) {
    return std::string(CORVANE_TESTDATA_DIR) + "/" + name;
}
inline bool have_testdata() {
    return std::filesystem::exists(testdata("KawaiK1.iD8.RimSnare.syx"));
}

} // namespace fixtures
