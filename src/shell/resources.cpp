#include "shell/resources.hpp"

#include <climits>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <unistd.h>

#include "platform/exits.hpp"
#include "platform/files.hpp"
#include "shell/program_end.hpp"
#include "shell/resource_text.hpp"
#include "shell/world.hpp"

namespace shell {

namespace {

constexpr std::int64_t wave_names_size = wave_count * wave_name_width;
constexpr std::int64_t help_text_size = help_lines * 80;
constexpr std::int64_t position_size = 4;

// The name the reports give: where the running executable lives, not the /proc link to it.
std::string shown_name(const std::string& path) {
    if (path != own_program_file) return path;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return path;
    return std::string(buf, static_cast<std::size_t>(n));
}

[[noreturn]] void bad_block(const std::string& name) {
    throw platform::ProgramExit{platform::ProgramExit::Kind::general_error,
                                name + " -- resource block missing or damaged"};
}

// Where the block starts by the position in the file's last 4 bytes, or -1 when that position
// does not frame a block of the right size.
std::int64_t trailer_block(const platform::ReadOnlyFile& f, std::int64_t length) {
    unsigned char pos[position_size];
    if (length < position_size || !f.read_at(length - position_size, pos, sizeof pos)) return -1;
    auto b = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(pos[0]) | static_cast<std::uint32_t>(pos[1]) << 8 |
        static_cast<std::uint32_t>(pos[2]) << 16 | static_cast<std::uint32_t>(pos[3]) << 24);
    // The help text is whatever lies between the wave names and the position. The title screen
    // prints it whole over rows 7 to 24, so any other size means the block is not ours.
    if (b < 0 || length - position_size - b != wave_names_size + help_text_size) return -1;
    return b;
}

// Stripping a program rewrites it from its ELF sections and drops whatever follows them, the
// appended block with it. The build keeps a second copy in a section of its own, which strip
// leaves alone; this finds it. -1 when the file has no such section of the right size.
template <class Ehdr, class Shdr>
std::int64_t section_block(const platform::ReadOnlyFile& f, std::int64_t length) {
    Ehdr eh{};
    if (!f.read_at(0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 ||
        eh.e_shstrndx >= eh.e_shnum)
        return -1;
    auto header = [&](std::uint64_t i, Shdr& sh) {
        std::uint64_t at = eh.e_shoff + i * sizeof(Shdr);
        return eh.e_shoff < static_cast<std::uint64_t>(length) &&
               at + sizeof(Shdr) <= static_cast<std::uint64_t>(length) &&
               f.read_at(static_cast<std::int64_t>(at), &sh, sizeof sh);
    };
    Shdr names{};
    if (!header(eh.e_shstrndx, names)) return -1;
    for (std::uint64_t i = 0; i < eh.e_shnum; ++i) {
        Shdr sh{};
        if (!header(i, sh)) return -1;
        char name[sizeof resource_section] = {};
        std::uint64_t at = names.sh_offset + sh.sh_name;
        if (sh.sh_name >= names.sh_size || names.sh_size - sh.sh_name < sizeof resource_section ||
            at + sizeof resource_section > static_cast<std::uint64_t>(length) ||
            !f.read_at(static_cast<std::int64_t>(at), name, sizeof name) ||
            std::memcmp(name, resource_section, sizeof resource_section) != 0)
            continue;
        if (sh.sh_type != SHT_PROGBITS ||
            sh.sh_size != static_cast<std::uint64_t>(wave_names_size + help_text_size) ||
            sh.sh_offset > static_cast<std::uint64_t>(length) ||
            static_cast<std::uint64_t>(length) - sh.sh_offset < sh.sh_size)
            return -1;
        return static_cast<std::int64_t>(sh.sh_offset);
    }
    return -1;
}

std::int64_t elf_block(const platform::ReadOnlyFile& f, std::int64_t length) {
    unsigned char ident[EI_NIDENT];
    if (length < EI_NIDENT || !f.read_at(0, ident, sizeof ident) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return -1;
    // Only a file of this machine's byte order: the program is reading itself.
    const std::uint16_t one = 1;
    unsigned char native =
        *reinterpret_cast<const unsigned char*>(&one) ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != native) return -1;
    if (ident[EI_CLASS] == ELFCLASS64) return section_block<Elf64_Ehdr, Elf64_Shdr>(f, length);
    if (ident[EI_CLASS] == ELFCLASS32) return section_block<Elf32_Ehdr, Elf32_Shdr>(f, length);
    return -1;
}

} // namespace

void load_resources(World& w) {
    std::string path = w.shell.program_file.empty() ? own_program_file : w.shell.program_file;
    w.shell.program_file = path;
    // The name is only for a report, so the /proc link is read only for one.
    const auto fail = [&](auto report) {
        w.shell.file_name = shown_name(path);
        report(w.shell.file_name);
    };

    // One open both tells that the file is there and reads it; a folder or a device given as the
    // program file is not one.
    platform::ReadOnlyFile f;
    if (!f.open_regular(path))
        fail([](const std::string& name) { throw ProgramFileMissing{name}; });
    std::int64_t length = f.length();
    std::int64_t b = trailer_block(f, length);
    if (b < 0) b = elf_block(f, length);
    if (b < 0) fail(bad_block);

    Resources res;
    res.wave_names.resize(wave_names_size);
    res.help_text.resize(help_text_size);
    if (!f.read_at(b, res.wave_names.data(), res.wave_names.size()) ||
        !f.read_at(b + wave_names_size, res.help_text.data(), res.help_text.size()))
        fail(bad_block);
    f.close();
    w.res = std::move(res);
}

} // namespace shell
