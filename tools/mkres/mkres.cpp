// mkres BARE OUT: writes OUT as the program BARE with the resource block appended, followed by
// the block's position as a 32-bit signed little-endian number.
// mkres --source OUT.cpp: writes a C++ source that puts the same block into an allocated ELF
// section of the program. A strip drops whatever was appended to a file but keeps every section
// the program loads, so a stripped program still finds its block there.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

#include "shell/resource_text.hpp"
#include "shell/resources.hpp"

namespace {

bool read_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

bool write_source(const std::string& path, const std::string& block) {
    std::string src = "// Made by mkres from the resource text tables.\n"
                      "[[gnu::used, gnu::section(\"" +
                      std::string(shell::resource_section) +
                      "\")]] static const unsigned char resource_block[" +
                      std::to_string(block.size()) + "] = {";
    for (std::size_t i = 0; i < block.size(); ++i) {
        if (i % 16 == 0) src += "\n   ";
        src += " " + std::to_string(static_cast<unsigned char>(block[i])) + ",";
    }
    src += "\n};\n";
    return write_file(path, src);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkres BARE OUT | mkres --source OUT.cpp\n");
        return 2;
    }
    const std::string block = shell::resource_block();
    if (std::string(argv[1]) == "--source") {
        if (write_source(argv[2], block)) return 0;
        std::fprintf(stderr, "mkres: cannot write %s\n", argv[2]);
        return 1;
    }
    const std::string bare = argv[1], out = argv[2], tmp = out + ".tmp";
    std::string program;
    if (!read_file(bare, program)) {
        std::fprintf(stderr, "mkres: cannot read %s\n", bare.c_str());
        return 1;
    }
    // The position is stored as a signed 32-bit number.
    if (program.size() > 0x7FFFFFFF) {
        std::fprintf(stderr, "mkres: %s is too large for a block position\n", bare.c_str());
        return 1;
    }
    auto pos = static_cast<std::uint32_t>(program.size());
    program += block;
    for (int i = 0; i < 4; ++i) program += static_cast<char>((pos >> (8 * i)) & 0xFF);

    if (!write_file(tmp, program)) {
        std::fprintf(stderr, "mkres: cannot write %s\n", tmp.c_str());
        return 1;
    }
    ::chmod(tmp.c_str(), 0755);
    std::filesystem::rename(tmp, out);
    return 0;
}
