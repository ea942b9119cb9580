// The program entry: the options that answer at once (--help, --version, --list-ports, a usage
// error), otherwise the program itself on the real terminal.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "midi/send.hpp"
#include "platform/exits.hpp"
#include "platform/terminal_console.hpp"
#include "platform/visible_text.hpp"
#include "shell/command_line.hpp"
#include "shell/program.hpp"
#include "shell/world.hpp"

namespace {

void write_exit_marker(int fd) {
    if (fd < 0) return;
    // Nothing is left to do if the test at the other end has gone.
    [[maybe_unused]] ssize_t n = ::write(fd, "E\n", 2);
}

int answer_at_once(const shell::CommandLine& c) {
    if (!c.error.empty()) {
        // An argument or a port name is echoed with its control bytes spelled out, so that
        // nothing typed on the command line can reach the terminal as an escape sequence.
        std::fprintf(stderr, "corvane: %s\n%s\n", platform::visible_text(c.error).c_str(),
                     shell::usage_pointer);
        return platform::exit_usage;
    }
    if (c.help) {
        std::fputs(shell::usage_text().c_str(), stdout);
    } else if (c.version) {
        std::puts(shell::version_text().c_str());
    } else {
        std::vector<std::string> ports = midi::port_listing();
        for (const auto& line : ports) std::puts(platform::visible_text(line).c_str());
        if (ports.empty())
            for (const auto& line : midi::no_port_advice())
                std::fprintf(stderr, "%s\n", platform::visible_text(line).c_str());
    }
    return platform::exit_ok;
}

} // namespace

int main(int argc, char** argv) {
    const shell::CommandLine c =
        shell::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!c.error.empty() || c.help || c.version || c.list_ports) {
        int status = answer_at_once(c);
        std::fflush(nullptr);
        write_exit_marker(c.sync_fd);
        return status;
    }
    int status = platform::exit_failure;
    try {
        platform::TerminalConsole console(c.sync_fd);
        shell::World w;
        w.console = &console;
        status = shell::run_program(w, c);
        console.sync_marker('E');
        return status;
    } catch (...) {
        // The terminal could not even be set up; the console has given back what it took.
        std::fputs("Program error or capacity limit encountered\n", stderr);
    }
    write_exit_marker(c.sync_fd);
    return status;
}
