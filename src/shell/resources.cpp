#include "shell/resources.hpp"

#include <climits>
#include <cstdint>
#include <unistd.h>

#include "platform/exits.hpp"
#include "platform/files.hpp"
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

} // namespace

void load_resources(World& w) {
    std::string path = w.shell.program_file.empty() ? own_program_file : w.shell.program_file;
    w.shell.program_file = path;
    w.shell.file_name = shown_name(path);

    if (!platform::can_open_for_reading(path))
        throw platform::ProgramExit{platform::ProgramExit::Kind::missing_program_file,
                                    w.shell.file_name};

    platform::ReadOnlyFile f;
    if (!f.open(path)) bad_block(w.shell.file_name);
    std::int64_t length = f.length();
    unsigned char pos[position_size];
    if (length < position_size || !f.read_at(length - position_size, pos, sizeof pos))
        bad_block(w.shell.file_name);
    auto b = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(pos[0]) | static_cast<std::uint32_t>(pos[1]) << 8 |
        static_cast<std::uint32_t>(pos[2]) << 16 | static_cast<std::uint32_t>(pos[3]) << 24);
    // The help text is whatever lies between the wave names and the position. The title screen
    // prints it whole over rows 7 to 24, so any other size means the block is not ours.
    if (b < 0 || length - position_size - b != wave_names_size + help_text_size)
        bad_block(w.shell.file_name);

    Resources res;
    res.wave_names.resize(wave_names_size);
    res.help_text.resize(help_text_size);
    if (!f.read_at(b, res.wave_names.data(), res.wave_names.size()) ||
        !f.read_at(b + wave_names_size, res.help_text.data(), res.help_text.size()))
        bad_block(w.shell.file_name);
    f.close();
    w.res = std::move(res);
}

} // namespace shell
