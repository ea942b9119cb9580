// Any argument vector through the command-line parser. Input: the arguments separated by NUL
// bytes. The parser must never fault, and what it yields must be usable as it stands: a baud rate
// and sync descriptor only in range, an option letter only when it is an upper-case letter, and
// a name that is part of the tail.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/command_line.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    const shell::CommandLine c = shell::parse_command_line(args);
    if (c.error.empty()) {
        if (c.baud <= 0) std::abort();
        if (c.sync_fd < -1) std::abort();
        if (c.option_letter != 0 && !std::isupper(static_cast<unsigned char>(c.option_letter)))
            std::abort();
        if (c.command_tail.find(c.file_name) == std::string::npos) std::abort();
    }
    std::string name;
    char letter = 0;
    shell::split_command_tail(c.command_tail, name, letter);
    return 0;
}
