// corvane-demo: corvane on the demo library with a simulated K1 attached. Starts `k1sim --card`,
// waits for the port it prints, runs corvane on the demo library with `--port` that port, ends
// k1sim once corvane has ended, and exits with corvane's status. Owns the two child processes
// and nothing else; it draws nothing and leaves the terminal to corvane.
//
// However the demo ends, no k1sim is left behind: an Esc or a signal ends corvane and then
// k1sim is asked to end; a signal sent to this program goes on to corvane first, so the terminal
// is put right; and if this program is killed outright, k1sim sees its input close and its
// parent die, and corvane its parent die, and both end.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where the programs and the demo library lie, relative to this program's own folder: as
// installed (the programs side by side, the library under the data folder), then as built.
struct Layout {
    const char* corvane;
    const char* k1sim;
    const char* library;
};
constexpr Layout layouts[] = {
    {"corvane", "k1sim", INSTALLED_LIBRARY},
    {BUILT_CORVANE, BUILT_K1SIM, BUILT_LIBRARY},
};

struct Paths {
    fs::path corvane, k1sim, library;
};

// k1sim prints its port at once; a machine busy building may take a while to start it.
constexpr int port_wait_ms = 20000;
// k1sim ends at once on SIGTERM; one that does not within this is killed.
constexpr int end_wait_ms = 3000;

// The signals that end the demo. Each is taken from a signalfd, and those sent to this program
// alone go on to corvane; a terminal's signals reach corvane by themselves.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void say(const std::string& text) {
    std::string line = "corvane-demo: " + text + "\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

void usage() {
    std::fputs("usage: corvane-demo [CORVANE-OPTIONS]\n"
               "Runs corvane on the demo library with a simulated K1 (k1sim --card) attached, and\n"
               "ends the simulated K1 when corvane ends. Other options go to corvane (e.g. /W).\n"
               "  --help        show this help and exit\n"
               "  --version     show the version and exit\n",
               stdout);
}

std::optional<Paths> find_paths(std::string& looked) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        looked = "/proc/self/exe: " + ec.message();
        return std::nullopt;
    }
    const fs::path here = self.parent_path();
    for (const Layout& l : layouts) {
        Paths p{(here / l.corvane).lexically_normal(), (here / l.k1sim).lexically_normal(),
                (here / l.library).lexically_normal()};
        if (::access(p.corvane.c_str(), X_OK) == 0 && ::access(p.k1sim.c_str(), X_OK) == 0 &&
            ::access(p.library.c_str(), R_OK) == 0)
            return p;
        looked += (looked.empty() ? "" : "; ") + p.corvane.string() + ", " + p.k1sim.string() +
                  ", " + p.library.string();
    }
    return std::nullopt;
}

// In a new child: ask for `sig` when this program dies, and give up at once if it already has.
void die_with_parent(pid_t parent, int sig) {
    ::prctl(PR_SET_PDEATHSIG, sig);
    if (::getppid() != parent) ::_exit(127);
}

void exec_or_report(const fs::path& program, std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // This program has one thread, so the child may still build a message.
    say("cannot run " + program.string() + ": " + std::strerror(errno));
    ::_exit(127);
}

struct Child {
    pid_t pid = -1;
    bool done = false;
    int status = 0;
};

class Demo {
  public:
    Demo(Paths paths, std::vector<std::string> corvane_args)
        : paths_(std::move(paths)), corvane_args_(std::move(corvane_args)) {}
    ~Demo() {
        for (int fd : {signals_, k1_errors_, k1_input_, k1_output_}) close_fd(fd);
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    int run();

  private:
    bool start_k1sim();
    std::optional<std::string> read_port();
    void start_corvane(const std::string& port);
    int wait_for_corvane();
    void end_k1sim();
    // Reads one pending signal; 0 when none came within `ms` (-1: wait as long as it takes).
    signalfd_siginfo next_signal(int ms);
    void reap();
    void report_k1sim_errors(const std::string& why);
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    Paths paths_;
    std::vector<std::string> corvane_args_;
    sigset_t blocked_{};
    sigset_t old_mask_{};
    int signals_ = -1;
    int k1_errors_ = -1; // k1sim's standard error, kept in memory to show if it fails
    int k1_input_ = -1;  // the write end of k1sim's standard input, closed only by our end
    int k1_output_ = -1; // k1sim's standard output, read for the port
    pid_t self_ = ::getpid();
    Child k1_;
    Child corvane_;
};

signalfd_siginfo Demo::next_signal(int ms) {
    signalfd_siginfo info{};
    pollfd p{signals_, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0 && ::read(signals_, &info, sizeof info) != sizeof info) info = {};
    return info;
}

void Demo::reap() {
    for (Child* c : {&k1_, &corvane_}) {
        if (c->pid < 0 || c->done) continue;
        int st = 0;
        pid_t r = ::waitpid(c->pid, &st, WNOHANG | WUNTRACED);
        if (r != c->pid) continue;
        if (WIFSTOPPED(st)) {
            // corvane stopped for job control (it left the screen first): so does the demo, so
            // that the shell sees its job stopped; once continued, corvane goes on too.
            if (c == &corvane_) {
                ::kill(self_, SIGSTOP);
                ::kill(corvane_.pid, SIGCONT);
            }
            continue;
        }
        c->done = true;
        c->status = st;
    }
}

void Demo::report_k1sim_errors(const std::string& why) {
    say(why);
    if (k1_errors_ < 0) return;
    std::string text;
    char buf[4096];
    ssize_t n;
    ::lseek(k1_errors_, 0, SEEK_SET);
    while ((n = ::read(k1_errors_, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    if (!text.empty()) (void)!::write(STDERR_FILENO, text.data(), text.size());
}

bool Demo::start_k1sim() {
    int out[2], in[2];
    k1_errors_ = static_cast<int>(::memfd_create("k1sim-stderr", MFD_CLOEXEC));
    if (k1_errors_ < 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        say(std::string("cannot start k1sim: ") + std::strerror(errno));
        return false;
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
        say(std::string("cannot start k1sim: ") + std::strerror(errno));
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    std::vector<std::string> args = {"k1sim", "--card", "--stdin-eof"};
    k1_.pid = ::fork();
    if (k1_.pid == 0) {
        die_with_parent(self_, SIGTERM);
        // A process group of its own: the terminal's signals are for corvane; this program ends
        // k1sim itself.
        ::setpgid(0, 0);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(k1_errors_, STDERR_FILENO);
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
        exec_or_report(paths_.k1sim, args);
    }
    ::close(in[0]);
    ::close(out[1]);
    k1_input_ = in[1];
    k1_output_ = out[0];
    if (k1_.pid < 0) {
        say(std::string("cannot start k1sim: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// The first line k1sim prints, or nothing when it ends first, takes too long or a signal ends
// the demo meanwhile.
std::optional<std::string> Demo::read_port() {
    std::string line;
    const auto give_up = port_wait_ms;
    for (int waited = 0; waited < give_up;) {
        pollfd fds[2] = {{k1_output_, POLLIN, 0}, {signals_, POLLIN, 0}};
        constexpr int step_ms = 100;
        int r = ::poll(fds, 2, step_ms);
        if (r == 0) waited += step_ms;
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        if (fds[1].revents) {
            signalfd_siginfo info = next_signal(0);
            reap();
            for (int sig : ending_signals)
                if (static_cast<int>(info.ssi_signo) == sig) {
                    corvane_.status = (128 + sig) << 8; // as if corvane had ended on it
                    return std::nullopt;
                }
        }
        if (fds[0].revents) {
            char buf[256];
            ssize_t n = ::read(k1_output_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                report_k1sim_errors("k1sim ended before it gave its port");
                corvane_.status = 1 << 8;
                return std::nullopt;
            }
            line.append(buf, static_cast<std::size_t>(n));
            if (auto nl = line.find('\n'); nl != std::string::npos) {
                line.resize(nl);
                close_fd(k1_output_); // k1sim prints nothing more; it ignores a closed pipe
                return line;
            }
        }
    }
    report_k1sim_errors("k1sim gave no port within " + std::to_string(give_up / 1000) + " s");
    corvane_.status = 1 << 8;
    return std::nullopt;
}

void Demo::start_corvane(const std::string& port) {
    std::vector<std::string> args = {paths_.corvane.string(), paths_.library.string(), "--port",
                                     port};
    args.insert(args.end(), corvane_args_.begin(), corvane_args_.end());
    corvane_.pid = ::fork();
    if (corvane_.pid == 0) {
        // Without this program there is no demo: corvane ends as on a closed terminal.
        die_with_parent(self_, SIGHUP);
        ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
        exec_or_report(paths_.corvane, args);
    }
    if (corvane_.pid < 0) {
        say(std::string("cannot start corvane: ") + std::strerror(errno));
        corvane_.done = true;
        corvane_.status = 1 << 8;
    }
}

int Demo::wait_for_corvane() {
    while (!corvane_.done) {
        signalfd_siginfo info = next_signal(-1);
        const int sig = static_cast<int>(info.ssi_signo);
        // A signal some process sent to this program alone goes on to corvane; one the terminal
        // sent went to corvane's process group, corvane included, already.
        const bool sent = info.ssi_code == SI_USER || info.ssi_code == SI_QUEUE;
        if (sent && sig != SIGCHLD && sig != 0 && static_cast<pid_t>(info.ssi_pid) != corvane_.pid)
            ::kill(corvane_.pid, sig);
        reap();
    }
    return corvane_.status;
}

void Demo::end_k1sim() {
    close_fd(k1_input_);
    if (k1_.pid < 0) return;
    if (!k1_.done) ::kill(k1_.pid, SIGTERM);
    for (int waited = 0; !k1_.done && waited < end_wait_ms; waited += 50) {
        (void)next_signal(50);
        reap();
    }
    if (!k1_.done) {
        ::kill(k1_.pid, SIGKILL);
        ::waitpid(k1_.pid, nullptr, 0);
        k1_.done = true;
    }
}

int Demo::run() {
    sigemptyset(&blocked_);
    sigaddset(&blocked_, SIGCHLD);
    sigaddset(&blocked_, SIGTSTP);
    for (int sig : ending_signals) sigaddset(&blocked_, sig);
    ::sigprocmask(SIG_BLOCK, &blocked_, &old_mask_);
    signals_ = ::signalfd(-1, &blocked_, SFD_CLOEXEC);
    if (signals_ < 0) {
        say(std::string("signalfd: ") + std::strerror(errno));
        return 1;
    }

    int status = 1 << 8;
    if (start_k1sim()) {
        if (auto port = read_port()) {
            start_corvane(*port);
            wait_for_corvane();
        }
        status = corvane_.status;
        if (corvane_.pid > 0 && k1_.done) report_k1sim_errors("k1sim ended during the demo");
        end_k1sim();
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help") {
            usage();
            return 0;
        }
        if (a == "--version") {
            std::printf("corvane-demo %s\n", CORVANE_VERSION);
            return 0;
        }
    }
    std::string looked;
    auto paths = find_paths(looked);
    if (!paths) {
        say("cannot find corvane, k1sim and the demo library (looked for " + looked + ")");
        return 1;
    }
    Demo demo(std::move(*paths), std::move(args));
    return demo.run();
}
