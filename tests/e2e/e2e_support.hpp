// Shared pieces of the end-to-end tests: a scratch directory, library files written from a short
// description, the expected text of a patch row, a running simulated K1, and the real binary
// started in the terminal harness.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_harness.hpp"

namespace e2e {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path write(const std::string& name, const std::string& bytes) const;

  private:
    fs::path path_;
};

struct Patch {
    std::string name; // padded or cut to 10
    int att = 50;
    int sus = 50;
    int tun = 128; // stored byte: tuning + 128
    int prim = 0;  // stored byte: wave number - 1
    int sec = 0;
    std::string comment; // padded or cut to 12
};

struct Group {
    std::string name; // padded or cut to 6
    std::vector<Patch> patches;
};

struct Library {
    std::string title;
    std::vector<Group> groups;

    int patch_count() const;
    // Record r (1-based) in file order: the patches group after group.
    const Patch& record(int r) const;
    // The 87 K1 bytes stored for record r: distinct for every record, 7-bit clean.
    static std::array<std::uint8_t, 87> patch_data(int r);
    std::string file_bytes() const;
};

// Twelve groups (two rows in the group box, so the list window is rows 4 to 21). Group 1 "Lead"
// holds Alpha, Bravo, Charlie with rising attack and falling sustain; group 2 "Pads" holds
// 25 patches "Pad 01".."Pad 25" (attack rising, sustain falling), more than the window shows;
// groups 3 to 12 hold "Gnn one" and "Gnn two" (sustain 2 and 1).
Library session_library();

// The 80 CP437 bytes of a patch row for the given record, laid out from the stored columns.
std::string patch_row(const Patch& p, const std::string& wave_names);

// Title, patch count and group count read back from a library file.
struct LibraryFacts {
    std::string title; // right-trimmed
    int groups = 0;
    int patches = 0;
};
std::optional<LibraryFacts> read_library_facts(const fs::path& file);

// The real program, or a reason to skip while it is still the placeholder.
std::optional<std::string> corvane_unavailable();

// Starts `corvane` with the given arguments in `cwd`.
testing_support::PtyOptions corvane(const fs::path& cwd, std::vector<std::string> args = {});

// Bytes of the terminal's line settings after the program: the test runs the program from a
// shell that reports `stty -a` once it ends, so a program that leaves the terminal raw shows it.
testing_support::PtyOptions corvane_then_stty(const fs::path& cwd, std::vector<std::string> args);

// A simulated K1 on a pty (tools/k1sim), logging what it receives.
class K1Sim {
  public:
    explicit K1Sim(const fs::path& log, std::vector<std::string> args = {});
    ~K1Sim();
    K1Sim(const K1Sim&) = delete;
    K1Sim& operator=(const K1Sim&) = delete;
    const std::string& port() const { return port_; }
    // Waits (polling the log, with an overall timeout) until at least n bytes were received;
    // returns every byte received so far.
    std::vector<std::uint8_t> received(std::size_t n) const;

  private:
    fs::path log_;
    std::string port_;
    pid_t pid_ = -1;
};
bool k1sim_available();

// Bytes Corvane sends for record data to slot on channel: program change, dump, program change.
std::vector<std::uint8_t> expected_send(const std::array<std::uint8_t, 87>& data, int slot,
                                        int channel);

} // namespace e2e
