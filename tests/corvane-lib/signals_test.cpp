// corvane-lib told to end, or stopped and continued, while it talks to the simulated K1: a TERM,
// INT or HUP and a closed pipe end it through its summary, which agrees with what the K1 holds,
// with no temporary file left and the status 128 + N; a stop is no failure at all.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "corvane-lib/fixtures.hpp"
#include "k1sim/k1sim_process.hpp"
#include "library/library.hpp"

using namespace fixtures;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int group_size = 8;

std::vector<library::PatchRecord> patches(const std::string& prefix, int n) {
    std::vector<library::PatchRecord> ps;
    for (int i = 0; i < n; ++i) ps.push_back(simple(prefix + std::to_string(i), 1 + i));
    return ps;
}

const Bytes dump_head = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x03};
const Bytes block_request_head = {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03};

// The slot of each name the summary gives: "IA1", "IA1-IA3", "none".
std::vector<int> slots_in(const std::string& range) {
    std::vector<int> out;
    if (range == "none") return out;
    const std::string first = range.substr(0, 3);
    const std::string last = range.size() > 3 ? range.substr(4, 3) : first;
    int a = -1, b = -1;
    for (int s = 0; s < 128; ++s) {
        if (library::slot_text(s) == first) a = s;
        if (library::slot_text(s) == last) b = s;
    }
    for (int s = a; s >= 0 && s <= b; ++s) out.push_back(s);
    return out;
}

// What the summary line says of each slot: 'w' written, 'c' not confirmed, 'n' not written.
std::map<int, char> summary_of(const std::string& err) {
    std::map<int, char> out;
    const std::string key = "corvane-lib: written: ";
    const std::size_t at = err.find(key);
    if (at == std::string::npos) return out;
    const std::string line = err.substr(at + key.size(), err.find('\n', at) - at - key.size());
    std::size_t from = 0;
    char state = 'w';
    for (;;) {
        const std::size_t end = line.find(';', from);
        for (int s : slots_in(line.substr(from, end - from))) out[s] = state;
        if (end == std::string::npos) break;
        from = end + 2;
        const std::string next = line.substr(from);
        const std::string words[] = {"not confirmed: ", "not written: "};
        for (const std::string& w : words)
            if (next.rfind(w, 0) == 0) {
                state = w[4] == 'c' ? 'c' : 'n';
                from += w.size();
            }
    }
    return out;
}

class Interrupted : public ::testing::Test {
  protected:
    void start_k1() {
        Bytes memory;
        for (int base = 0; base < 64; base += 32) {
            const Bytes b = block_dump(&before[static_cast<std::size_t>(base)], base, 1);
            memory.insert(memory.end(), b.begin(), b.end());
        }
        write_file(dir / "memory.syx", memory);
        // A K1 that thinks a little before each answer, so that a send takes long enough to be
        // caught in the middle.
        k1 = std::make_unique<k1sim_test::Sim>(
            std::vector<std::string>{"--think", "30", "--load", dir / "memory.syx", "--log",
                                     dir / "k1.log", "--dump-memory", dir / "memory.bin"});
        ASSERT_TRUE(k1->ok()) << k1->process().all_of_stderr();
    }
    void make_library() {
        Bytes syx;
        for (int i = 0; i < group_size; ++i) {
            const Bytes d = midi::k1::single_dump(sent[static_cast<std::size_t>(i)], i, 1);
            syx.insert(syx.end(), d.begin(), d.end());
        }
        write_file(dir / "new.syx", syx);
        ASSERT_EQ(run({"build", dir / "lib.K1", "--force", dir / "new.syx"}).status, 0);
    }
    Bytes received() const { return k1_received(dir.path() / "k1.log"); }
    // Waits until the K1 has received what `ready` looks for.
    bool wait_until(const std::function<bool(const Bytes&)>& ready) const {
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < give_up) {
            if (ready(received())) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    std::vector<library::PatchRecord> memory_after() {
        EXPECT_EQ(k1->finish(), 0);
        return k1_memory(dir.path() / "memory.bin");
    }
    // The summary agrees with the K1: a slot called written holds its new patch, a slot called
    // not written its old one; and no slot is left out of the summary.
    void expect_agrees(const std::map<int, char>& summary) {
        const auto mem = memory_after();
        ASSERT_EQ(summary.size(), static_cast<std::size_t>(group_size));
        for (const auto& [slot, state] : summary) {
            SCOPED_TRACE("slot " + library::slot_text(slot) + " '" + state + "'");
            if (state == 'w') {
                EXPECT_EQ(mem[slot], sent[slot]);
            } else if (state == 'n') {
                EXPECT_EQ(mem[slot], before[slot]);
            }
        }
    }
    void expect_no_temporary_file() const {
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_FALSE(e.path().filename().string().starts_with(".corvane-lib-")) << e.path();
    }

    ScratchDir dir;
    std::vector<library::PatchRecord> before = patches("Old ", 64);
    std::vector<library::PatchRecord> sent = patches("New ", group_size);
    std::unique_ptr<k1sim_test::Sim> k1;
};

} // namespace

TEST_F(Interrupted, ExitSignalsEndBackupSendAndVerifyThroughTheSummary) {
    struct Moment {
        const char* what;
        std::vector<std::string> args;
        std::function<bool(const Bytes&)> ready;
    };
    const std::string backup = dir / "backup.syx";
    const Moment moments[] = {
        {"during the backup",
         {"--backup", backup},
         [](const Bytes& r) { return occurrences(r, block_request_head) >= 1; }},
        {"during the send",
         {"--no-backup"},
         [](const Bytes& r) { return occurrences(r, dump_head) >= 3; }},
        {"during the verify",
         {"--no-backup", "--verify"},
         // The first block request asks for the multis, before the send.
         [](const Bytes& r) {
             return occurrences(r, dump_head) >= group_size &&
                    occurrences(r, block_request_head) >= 2;
         }},
    };
    for (const Moment& m : moments)
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(m.what) + ", signal " + std::to_string(sig));
            start_k1();
            make_library();
            std::vector<std::string> args = {"send", dir / "lib.K1", "--group",
                                             "new",  "--port",       k1->path()};
            args.insert(args.end(), m.args.begin(), m.args.end());
            LibProcess p(args);
            ASSERT_TRUE(wait_until(m.ready));
            ASSERT_EQ(::kill(p.pid, sig), 0);
            const int status = p.wait_for(10s);
            ASSERT_NE(status, -1) << "the signal did not end the send";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << status;
            const std::string err = p.err();
            EXPECT_NE(err.find("interrupted"), std::string::npos) << err;
            if (std::string(m.what) == "during the backup") {
                EXPECT_NE(err.find("nothing sent"), std::string::npos) << err;
                EXPECT_FALSE(fs::exists(backup));
                const auto mem = memory_after();
                for (int s = 0; s < group_size; ++s) EXPECT_EQ(mem[s], before[s]) << s;
                EXPECT_EQ(occurrences(received(), dump_head), 0);
            } else if (std::string(m.what) == "during the verify") {
                EXPECT_NE(err.find("8 patches written to IA1-IA8, but the verify stopped: "
                                   "interrupted"),
                          std::string::npos)
                    << err;
                std::map<int, char> all;
                for (int s = 0; s < group_size; ++s) all[s] = 'w';
                expect_agrees(all);
            } else {
                expect_agrees(summary_of(err));
            }
            expect_no_temporary_file();
            k1.reset();
        }
}

// `send ... | head -n 3`: once the reader is gone the send ends, and its summary on standard error
// still names every slot, the one whose line could not be printed among them. A reader gone
// already during the backup ends the send at its first line.
TEST_F(Interrupted, ClosedPipeEndsTheSendThroughTheSummary) {
    for (const int lines_read : {3, 0}) {
        SCOPED_TRACE(std::to_string(lines_read) + " lines read");
        start_k1();
        make_library();
        fs::remove(dir.path() / "backup.syx");
        LibProcess p({"send", dir / "lib.K1", "--group", "new", "--backup", dir / "backup.syx",
                      "--port", k1->path()});
        if (lines_read == 0) {
            ASSERT_TRUE(
                wait_until([](const Bytes& r) { return occurrences(r, block_request_head) > 0; }));
        }
        for (int i = 0; i < lines_read; ++i) EXPECT_FALSE(p.out_line().empty());
        p.close_stdout();
        const int status = p.wait_for(10s);
        ASSERT_NE(status, -1);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE) << status;
        const std::string err = p.err();
        EXPECT_NE(err.find("corvane-lib: interrupted"), std::string::npos) << err;
        const std::map<int, char> summary = summary_of(err);
        EXPECT_EQ(summary.at(0), 'w') << err;
        expect_agrees(summary);
        k1.reset();
    }
}

// A signal while the output is written leaves neither the output nor a temporary file.
TEST_F(Interrupted, OutputIsNotMadeOnceASignalHasCome) {
    start_k1();
    LibProcess p({"fetch", dir / "out.K1", "--port", k1->path()});
    ASSERT_TRUE(wait_until([](const Bytes& r) { return occurrences(r, block_request_head) >= 2; }));
    ASSERT_EQ(::kill(p.pid, SIGTERM), 0);
    const int status = p.wait_for(10s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_NE(p.err().find("nothing written"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "out.K1"));
    expect_no_temporary_file();
}

// Stopped (as by Ctrl+Z) and continued at several moments of a send with backup and verify: the
// time stopped is not the K1's, so every slot is written and verified as if nothing had happened.
struct StopMoment {
    const char* name;
    std::function<bool(const Bytes&)> ready;
    int stop; // SIGSTOP, or SIGTSTP as Ctrl+Z sends it
};
void PrintTo(const StopMoment& m, std::ostream* os) {
    *os << m.name;
}

class StoppedAndContinued : public Interrupted, public ::testing::WithParamInterface<StopMoment> {};

TEST_P(StoppedAndContinued, IsNoFailure) {
    const StopMoment& m = GetParam();
    start_k1();
    make_library();
    LibProcess p({"send", dir / "lib.K1", "--group", "new", "--backup", dir / "backup.syx",
                  "--verify", "--port", k1->path()});
    ASSERT_TRUE(wait_until(m.ready));
    ASSERT_EQ(::kill(p.pid, m.stop), 0);
    // Longer than any wait of the port driver.
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(::kill(p.pid, SIGCONT), 0);
    const int status = p.wait_for(20s);
    const std::string err = p.err();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err;
    EXPECT_NE(err.find("verified: IA1-IA8 hold what was sent"), std::string::npos) << err;
    std::map<int, char> all;
    for (int s = 0; s < group_size; ++s) all[s] = 'w';
    expect_agrees(all);
}

bool backup_asked(const Bytes& r) {
    return occurrences(r, block_request_head) >= 1;
}
bool first_dump(const Bytes& r) {
    return occurrences(r, dump_head) >= 1;
}
bool fourth_dump(const Bytes& r) {
    return occurrences(r, dump_head) >= 4;
}
bool last_dump(const Bytes& r) {
    return occurrences(r, dump_head) >= group_size;
}
bool verify_asked(const Bytes& r) {
    return occurrences(r, block_request_head) >= 2;
}

INSTANTIATE_TEST_SUITE_P(
    Send, StoppedAndContinued,
    ::testing::Values(StopMoment{"DuringTheBackup", backup_asked, SIGSTOP},
                      StopMoment{"AfterTheFirstDump", first_dump, SIGSTOP},
                      StopMoment{"AfterTheFourthDump", fourth_dump, SIGSTOP},
                      StopMoment{"AfterTheLastDump", last_dump, SIGSTOP},
                      StopMoment{"DuringTheVerify", verify_asked, SIGSTOP},
                      StopMoment{"CtrlZDuringTheBackup", backup_asked, SIGTSTP},
                      StopMoment{"CtrlZAfterTheFourthDump", fourth_dump, SIGTSTP},
                      StopMoment{"CtrlZDuringTheVerify", verify_asked, SIGTSTP}),
    [](const auto& info) { return std::string(info.param.name); });
