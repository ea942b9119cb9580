// The program entry: the options that answer at once (--help, --version, --list-ports, a usage
// error), otherwise the program itself on the real terminal.
#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "midi/send.hpp"
#include "platform/exits.hpp"
#include "platform/terminal_console.hpp"
#include "shell/command_line.hpp"
#include "shell/program.hpp"
#include "shell/world.hpp"

namespace {

// An argument or a port name is echoed in plain ASCII, so that nothing typed on the command line
// can reach the terminal as an escape sequence (UTF-8 can spell the 8-bit controls, too).
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        out += (b < 0x20 || b >= 0x7F) ? '?' : c;
    }
    return out;
}

void write_exit_marker(int fd) {
    if (fd < 0) return;
    // Nothing is left to do if the test at the other end has gone.
    [[maybe_unused]] ssize_t n = ::write(fd, "E\n", 2);
}

int answer_at_once(const shell::CommandLine& c) {
    if (!c.error.empty()) {
        std::fprintf(stderr, "corvane: %s\n%s", printable(c.error).c_str(),
                     shell::usage_text().c_str());
        return platform::exit_usage;
    }
    if (c.help) {
        std::fputs(shell::usage_text().c_str(), stdout);
    } else if (c.version) {
        std::puts(shell::version_text().c_str());
    } else {
        std::vector<std::string> ports = midi::port_listing();
        for (const auto& line : ports) std::puts(printable(line).c_str());
        if (ports.empty())
            for (const auto& line : midi::no_port_advice())
                std::fprintf(stderr, "%s\n", printable(line).c_str());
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
