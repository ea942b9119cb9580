// corvane-lib: makes Corvane libraries from K1 SysEx files, and lists, checks and exports them.
#include <iostream>

#include "commands.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return corvlib::run_command(args, std::cout, std::cerr);
}
