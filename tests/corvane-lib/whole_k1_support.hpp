// The whole K1 against the simulated one: k1sim started with a memory of its own, its six blocks
// asked for at any moment (--dump-syx), and the real corvane-lib run as a process, to its end or
// until a signal is sent it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvane-lib/fixtures.hpp"
#include "k1sim/k1sim_process.hpp"

namespace whole_k1 {

using fixtures::Bytes;

// Where the six blocks lie in k1sim's --dump-syx and in a whole backup: INT I, INT i, INT
// multis, CARD E, CARD e, CARD multis.
inline constexpr std::size_t block_at[7] = {0, 2825, 5650, 8091, 10916, 13741, 16182};
inline Bytes block(const Bytes& whole, int k) {
    if (whole.size() != block_at[6]) return {};
    return Bytes(whole.begin() + static_cast<long>(block_at[k]),
                 whole.begin() + static_cast<long>(block_at[k + 1]));
}
inline std::vector<Bytes> messages(const Bytes& whole) {
    std::vector<Bytes> out;
    for (int k = 0; k < 6; ++k) out.push_back(block(whole, k));
    return out;
}

// A k1sim that keeps its whole memory in `dump` on request.
struct K1 {
    K1(const fixtures::ScratchDir& dir, const std::string& name, std::vector<std::string> args)
        : dump(dir / (name + ".memory.syx")), log(dir / (name + ".log")) {
        args.insert(args.end(), {"--dump-syx", dump, "--log", log});
        sim = std::make_unique<k1sim_test::Sim>(args);
    }
    bool ok() const { return sim->ok(); }
    const std::string& port() const { return sim->path(); }
    // The six blocks k1sim holds now.
    Bytes memory() {
        EXPECT_TRUE(sim->process().dump_now(dump)) << "k1sim wrote no --dump-syx";
        return fixtures::read_file(dump);
    }
    std::string dump, log;
    std::unique_ptr<k1sim_test::Sim> sim;
};

// The real corvane-lib, run to its end.
inline fixtures::Child corvane_lib(const fixtures::ScratchDir& dir,
                                   const std::vector<std::string>& args) {
    return fixtures::run_binary(CORVANE_LIB_BINARY, args, "/dev/null", dir.path().string());
}

inline std::vector<std::string> with(std::vector<std::string> a,
                                     const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The real corvane-lib as a process that is sent `sig` once `ready` says so; its exit status and
// standard error. `ready` is asked every few milliseconds, for at most a minute.
template <class Ready>
fixtures::Child corvane_lib_until(const fixtures::ScratchDir& dir,
                                  const std::vector<std::string>& args, int sig, Ready ready) {
    const std::string err_path = dir / ".signal-stderr", out_path = dir / ".signal-stdout";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(127);
        ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(CORVANE_LIB_BINARY)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    fixtures::Child c;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    bool sent = false;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (!sent && ready()) ::kill(pid, sig), sent = true;
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            c.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const Bytes e = fixtures::read_file(err_path), o = fixtures::read_file(out_path);
    c.err.assign(e.begin(), e.end());
    c.out.assign(o.begin(), o.end());
    std::filesystem::remove(err_path), std::filesystem::remove(out_path);
    return c;
}

// How many times `head` occurs in what k1sim received so far, from its log.
inline int received_count(const std::string& log, const Bytes& head) {
    const Bytes text = fixtures::read_file(log);
    const Bytes all = k1sim_test::log_received(std::string(text.begin(), text.end()));
    int n = 0;
    for (auto it = all.begin(); (it = std::search(it, all.end(), head.begin(), head.end())) !=
                                all.end();
         ++it)
        ++n;
    return n;
}

} // namespace whole_k1
