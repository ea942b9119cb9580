/*
 * Builds the inputs, expected outputs and processes that the end-to-end tests work with. A Library
 * description is turned into file bytes by file_bytes, and ScratchDir puts them on disk for the
 * program to open; patch_row and expected_send work out separately what the screen and the K1
 * should then receive. Records are numbered from 1 across all groups, and record, record_data and
 * file_bytes must agree on that order. The corvane functions only prepare start options for the
 * harness, while K1Sim starts its own child process, reads the port path from it and later reads
 * back its log.
 */
#include "e2e_support.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "library/library_format.hpp"

namespace e2e {

using testing_support::HarnessError;
using namespace std::chrono_literals;

namespace {

// Right-aligns in four columns, so 50 gives two spaces and "50". A longer number is not cut and
// would push the rest of the row to the right.
std::string number_field(int v) {
    std::string s = std::to_string(v);
    return std::string(s.size() < 4 ? 4 - s.size() : 0, ' ') + s;
}

// wave counts from 1, and names holds 17 characters per wave without separators: wave 3 starts at
// offset 34. The result is 4 + 1 + 17 = 22 columns wide. A names string too short to reach the
// offset makes substr throw.
std::string wave_field(int wave, const std::string& names) {
    return number_field(wave) + "." + names.substr(static_cast<std::size_t>(17 * (wave - 1)), 17);
}

} // namespace

ScratchDir::ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "corvane-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the directory, so tmpl must be writable and is
    // read only afterwards.
    if (!mkdtemp(tmpl.data())) throw HarnessError("mkdtemp failed");
    path_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

fs::path ScratchDir::write(const std::string& name, const std::string& bytes) const {
    fs::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this test covers it too.
    if (!out) throw HarnessError("cannot write " + p.string());
    return p;
}

int Library::patch_count() const {
    int n = 0;
    for (const auto& g : groups) n += static_cast<int>(g.patches.size());
    return n;
}

// r must be at least 1. The reference points into this library, so it holds only while groups and
// their patches are left unchanged.
const Patch& Library::record(int r) const {
    for (const auto& g : groups) {
        if (r <= static_cast<int>(g.patches.size()))
            return g.patches[static_cast<std::size_t>(r - 1)];
        // Makes r relative to the next group. In session_library record 5 becomes 5 - 3 = 2, the
        // second patch of "Pads".
        r -= static_cast<int>(g.patches.size());
    }
    throw HarnessError("no such record");
}

std::array<std::uint8_t, 87> Library::patch_data(int r) {
    std::array<std::uint8_t, 87> d{};
    // Record 1 starts 37, 48, 59. As 37 is odd, two records differ in every byte unless their
    // numbers are a multiple of 128 apart.
    for (int k = 0; k < 87; ++k)
        d[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((r * 37 + k * 11) & 0x7F);
    return d;
}

std::array<std::uint8_t, 87> Library::record_data(int r) const {
    const std::string& own = record(r).data;
    // A patch that brings no bytes of its own gets the pattern for its record number, so its data
    // depends on its place in the file.
    if (own.empty()) return patch_data(r);
    if (own.size() != 87) throw HarnessError("a patch holds 87 bytes");
    std::array<std::uint8_t, 87> d{};
    for (std::size_t k = 0; k < 87; ++k) d[k] = static_cast<std::uint8_t>(own[k]);
    return d;
}

std::string Library::file_bytes() const {
    library::LibraryContents c;
    c.title = title;
    int r = 0;
    for (const auto& g : groups) {
        c.groups.push_back({g.name, static_cast<int>(g.patches.size())});
        for (const auto& p : g.patches) {
            // Runs on across groups, so record_data(r) below finds this same patch p. The index
            // written is therefore simply 1, 2, 3 and so on.
            ++r;
            c.patch_index.push_back(static_cast<std::int16_t>(r));
            library::StoredPatch& s = c.records.emplace_back();
            s.data = record_data(r);
            s.name = p.name;
            s.att = static_cast<std::uint8_t>(p.att);
            s.sus = static_cast<std::uint8_t>(p.sus);
            s.tun = static_cast<std::uint8_t>(p.tun);
            s.primary = static_cast<std::uint8_t>(p.prim);
            s.secondary = static_cast<std::uint8_t>(p.sec);
            s.comment = p.comment;
        }
    }
    const std::vector<std::uint8_t> bytes = library::compose_library(c);
    return std::string(bytes.begin(), bytes.end());
}

Library session_library() {
    Library lib;
    lib.title = "Corvane session library";
    // The three patches cover the special cases of patch_row: Alpha has tuning 0 and equal waves,
    // which leave blanks; Bravo's 140 shows as 12; Charlie's 100 shows as -28, and its primary
    // byte 255 as wave 256.
    lib.groups.push_back({"Lead",
                          {{"Alpha", 10, 90, 128, 0, 0, "first", {}},
                           {"Bravo", 20, 60, 140, 5, 9, "second", {}},
                           {"Charlie", 30, 30, 100, 255, 1, "third", {}}}});
    Group pads{"Pads", {}};
    for (int i = 1; i <= 25; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Pad %02d", i);
        // Both wave bytes are equal, so the second wave column is blank for every pad. Pad 25 gets
        // attack 25, sustain 75 and wave 46.
        pads.patches.push_back({name, i, 100 - i, 128, 20 + i, 20 + i, "pad", {}});
    }
    lib.groups.push_back(pads);
    for (int g = 3; g <= 12; ++g) {
        char gname[8], a[16], b[16];
        std::snprintf(gname, sizeof gname, "Grp%02d", g);
        std::snprintf(a, sizeof a, "G%02d one", g);
        std::snprintf(b, sizeof b, "G%02d two", g);
        lib.groups.push_back({gname, {{a, 1, 2, 128, 3, 4, "", {}}, {b, 2, 1, 128, 4, 3, "", {}}}});
    }
    return lib;
}

std::string patch_row(const Patch& p, const std::string& wave_names) {
    std::string row = library::fit(p.name, library::name_width);
    row += number_field(p.att);
    row += number_field(p.sus);
    // A stored 128 means no tuning and leaves the field blank instead of showing 0.
    row += p.tun == 128 ? std::string(4, ' ') : number_field(p.tun - 128);
    row += wave_field(p.prim + 1, wave_names);
    // The blank must be as wide as wave_field's result, or the comment column would shift.
    row += p.sec == p.prim ? std::string(22, ' ') : wave_field(p.sec + 1, wave_names);
    row += " " + library::fit(p.comment, library::comment_width) + " ";
    return row;
}

std::optional<LibraryFacts> read_library_facts(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The reads below count back from the end of the file, so a shorter file must be turned away
    // first.
    if (bytes.size() < 86) return std::nullopt;
    // Reads a little-endian 16-bit number and keeps its sign: the bytes FF FF give -1, not 65535.
    auto word = [&](std::size_t at) {
        return static_cast<int>(
            static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8)));
    };
    LibraryFacts f;
    f.groups = word(bytes.size() - 4);
    f.patches = word(bytes.size() - 2);
    // The title stands just before the counts.
    f.title = library::right_trim(bytes.substr(
        bytes.size() - library::count_bytes - library::title_width, library::title_width));
    return f;
}

std::optional<std::string> corvane_unavailable() {
    // The outer optional tells whether the check has been made, the inner one holds the reason to
    // skip. An empty inner value means the program can be run, and the answer is kept for the
    // whole test process.
    static std::optional<std::optional<std::string>> cached;
    if (cached) return *cached;
    if (access(CORVANE_BINARY, X_OK) != 0) {
        cached = std::optional<std::string>(std::string(CORVANE_BINARY) + " is not built");
        return *cached;
    }
    std::string out;
    // Input comes from /dev/null so that the program cannot wait for the test's own terminal.
    if (FILE* p = popen("'" CORVANE_BINARY "' --version 2>&1 </dev/null", "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    if (out.find("not built yet") != std::string::npos)
        cached = std::optional<std::string>("corvane is still the placeholder program");
    else
        cached = std::optional<std::string>();
    return *cached;
}

testing_support::PtyOptions corvane(const fs::path& cwd, std::vector<std::string> args) {
    testing_support::PtyOptions o;
    o.argv = {CORVANE_BINARY};
    for (auto& a : args) o.argv.push_back(std::move(a));
    o.cwd = cwd.string();
    return o;
}

testing_support::PtyOptions corvane_then_stty(const fs::path& cwd, std::vector<std::string> args) {
    testing_support::PtyOptions o;
    // The shell takes the program path as $0 and everything after it as "$@". The status is saved
    // before stty overwrites it, so the harness sees the program's own exit code, or 128 plus the
    // signal number if a signal ended it.
    o.argv = {"/bin/sh",      "-c",        "\"$0\" \"$@\"; s=$?; stty -a; exit $s",
              CORVANE_BINARY, "--sync-fd", std::to_string(testing_support::PtyHarness::sync_fd)};
    for (auto& a : args) o.argv.push_back(std::move(a));
    // The sync option is already in argv, behind the program path, where it reaches the program
    // and not the shell.
    o.sync_flag = false;
    o.cwd = cwd.string();
    return o;
}

bool k1sim_available() {
#ifdef K1SIM_BINARY
    return access(K1SIM_BINARY, X_OK) == 0;
#else
    return false;
#endif
}

K1Sim::K1Sim(const fs::path& log, std::vector<std::string> args) : log_(log) {
#ifdef K1SIM_BINARY
    std::vector<std::string> all = {K1SIM_BINARY, "--log", log.string()};
    for (auto& a : args) all.push_back(std::move(a));
    std::vector<char*> argv;
    // These pointers refer to the strings in all, which must not change from here until execv.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec drops both pipe ends in k1sim, while the copy dup2 makes on descriptor 1 stays
    // open.
    if (pipe2(out, O_CLOEXEC) != 0) throw HarnessError("pipe2 failed");
    pid_ = fork();
    if (pid_ < 0) throw HarnessError("fork failed");
    if (pid_ == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        execv(argv[0], argv.data());
        // Leaves without running the exit handlers or flushing the buffers copied from the test
        // process. The parent then sees the pipe end.
        _exit(127);
    }
    // While the parent held a write end, read would never report that k1sim had ended.
    close(out[1]);
    // The slave path is the first line k1sim prints.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        // The ten seconds cover the whole line, so each byte waits only for what is left of them.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left <= 0ms || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            close(out[0]);
            throw HarnessError("k1sim printed no port path");
        }
        if (read(out[0], &c, 1) != 1) {
            close(out[0]);
            throw HarnessError("k1sim ended before printing its port path");
        }
        line += c;
    }
    close(out[0]);
    line.pop_back();
    port_ = line;
#else
    (void)args;
    throw HarnessError("k1sim is not built");
#endif
}

K1Sim::~K1Sim() {
    // A pid of -1 would make kill signal every process it may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Allows 500 waits of 10 ms, about five seconds, before SIGKILL. Both ways out reap the child.
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        pollfd none{};
        poll(&none, 0, 10);
    }
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::vector<std::uint8_t> K1Sim::received(std::size_t n) const {
    std::vector<std::uint8_t> bytes;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        // Each round reads the log again from its start, so bytes from the round before must go.
        bytes.clear();
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            auto sp = line.find(' ');
            if (sp == std::string::npos) continue;
            // The byte is the hexadecimal number after the first space: a line "12 F0" yields
            // 0xF0.
            bytes.push_back(
                static_cast<std::uint8_t>(std::strtoul(line.c_str() + sp + 1, nullptr, 16)));
        }
        // Running out of time does not throw; the caller gets the shorter list and has to compare
        // it.
        if (bytes.size() >= n || std::chrono::steady_clock::now() > deadline) return bytes;
        pollfd none{};
        poll(&none, 0, 10);
    }
}

// Channel counts from 1 and slot from 0. The result is 101 bytes: 10 before the data, 87 of data,
// then checksum, end byte and a two-byte program change.
std::vector<std::uint8_t> expected_send(const std::array<std::uint8_t, 87>& data, int slot,
                                        int channel) {
    const int ch = channel - 1;
    std::vector<std::uint8_t> b;
    // The first program change picks a slot other than the target, 1 for slot 0 and 0 for the
    // rest. The slot number is split in two: 70 is sent as 1 and 6.
    for (int v :
         {0xC0 | ch, slot == 0 ? 1 : 0, 0xF0, 0x40, ch, 0x20, 0x00, 0x03, slot / 64, slot % 64})
        b.push_back(static_cast<std::uint8_t>(v));
    // Only the data bytes are added to this start value, not slot or channel. All-zero data gives
    // 0xA5 & 0x7F = 0x25.
    unsigned sum = 0xA5;
    for (auto d : data) {
        b.push_back(d);
        sum += d;
    }
    b.push_back(static_cast<std::uint8_t>(sum & 0x7F));
    b.push_back(0xF7);
    b.push_back(static_cast<std::uint8_t>(0xC0 | ch));
    b.push_back(static_cast<std::uint8_t>(slot));
    return b;
}

} // namespace e2e
