// Any bytes as a library file. The loader must refuse a bad file with an exit, never read past
// what it allocated, and return only a library whose invariants hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "library/library.hpp"
#include "library/load_failure.hpp"
#include "platform/exits.hpp"

namespace {

std::string scratch_dir;

void remove_scratch() {
    unlink((scratch_dir + "/lib.K1").c_str());
    rmdir(scratch_dir.c_str());
}

// The loader takes a name, so each input goes through a real file: in memory when /dev/shm is
// there, which makes a run about twenty times faster than on disk.
const std::string& library_path() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
        scratch_dir = base + "/corvane-fuzz-XXXXXX";
        if (!mkdtemp(scratch_dir.data())) std::abort();
        std::atexit(remove_scratch);
        return scratch_dir + "/lib.K1";
    }();
    return path;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

void check(const library::Library& lib) {
    const int m = lib.patch_count;
    const int n = lib.group_count;
    if (m < 0 || n < 0 || n > library::max_groups) std::abort();
    if (lib.patch_index.size() != static_cast<std::size_t>(m) + 1) std::abort();
    if (lib.group_start.size() != static_cast<std::size_t>(n) + 2) std::abort();
    if (lib.column_block.size() != 27 * static_cast<std::size_t>(m)) std::abort();
    std::vector<bool> seen(static_cast<std::size_t>(m) + 1);
    for (int i = 1; i <= m; ++i) {
        const int r = lib.patch_index[static_cast<std::size_t>(i)];
        if (r < 1 || r > m || seen[static_cast<std::size_t>(r)]) std::abort();
        seen[static_cast<std::size_t>(r)] = true;
    }
    if (n > 0 &&
        (lib.group_start[1] != 1 || lib.group_start[static_cast<std::size_t>(n) + 1] != m + 1))
        std::abort();
    for (int g = 1; g <= n; ++g)
        if (lib.group_start[static_cast<std::size_t>(g) + 1] <=
            lib.group_start[static_cast<std::size_t>(g)])
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = library_path();
    write_file(path, data, size);
    library::Library lib;
    std::string name = path;
    try {
        library::load_library(lib, name);
    } catch (const library::LoadFailure&) {
        return 0;
    } catch (const platform::ProgramExit&) {
        return 0;
    }
    // Nothing changes the file between the two reads, so the columns must come.
    if (!library::read_list(lib)) std::abort();
    check(lib);
    // Every row of a loaded library can be drawn, and every group ordered by every column.
    const std::string waves(256 * 17, 'w');
    for (int i = 1; i <= lib.patch_count && i <= 64; ++i)
        (void)library::patch_row_text(lib, waves, i);
    for (int c = 0; c <= 6; ++c) {
        lib.order_column = c;
        for (int g = 1; g <= lib.group_count; ++g) library::sort_group(lib, g);
    }
    check(lib);
    return 0;
}
