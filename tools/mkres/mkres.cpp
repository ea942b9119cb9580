// mkres BARE OUT: writes OUT as the program BARE with the resource block appended, followed by
// the block's position as a 32-bit signed little-endian number.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "shell/resource_text.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkres BARE OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        std::fprintf(stderr, "mkres: cannot read %s\n", argv[1]);
        return 1;
    }
    // The position is stored as a signed 32-bit number.
    if (program.size() > 0x7FFFFFFF) {
        std::fprintf(stderr, "mkres: %s is too large for a block position\n", argv[1]);
        return 1;
    }
    auto pos = static_cast<std::uint32_t>(program.size());
    program += shell::resource_block();
    for (int i = 0; i < 4; ++i) program += static_cast<char>((pos >> (8 * i)) & 0xFF);

    std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(program.data(), static_cast<std::streamsize>(program.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "mkres: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    ::chmod(tmp.c_str(), 0755);
    std::filesystem::rename(tmp, argv[2]);
    return 0;
}
