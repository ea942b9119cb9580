// Writing where the file system has no hard links (FAT on a memory stick, many network shares):
// the library must still be written, and an existing file still never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>

#include "fixtures.hpp"
#include "output.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

bool refuse_hard_links = false;

} // namespace

// Stands in for the C library's link() in this test program only; it behaves like the real one
// unless a test asks for a file system without hard links.
extern "C" int link(const char* from, const char* to) noexcept {
    if (refuse_hard_links) {
        errno = EPERM;
        return -1;
    }
    using link_fn = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<link_fn>(::dlsym(RTLD_NEXT, "link"));
    return real(from, to);
}

TEST(Output, FolderWithoutHardLinks) {
    ScratchDir dir;
    refuse_hard_links = true;
    const std::string fresh = corvlib::write_output(dir / "new.K1", {1, 2, 3}, false);
    write_text(dir / "old.K1", "precious");
    const std::string taken = corvlib::write_output(dir / "old.K1", {1, 2, 3}, false);
    refuse_hard_links = false;

    EXPECT_EQ(fresh, "");
    EXPECT_EQ(read_file(dir / "new.K1"), (Bytes{1, 2, 3}));
    EXPECT_NE(taken, "");
    EXPECT_EQ(read_file(dir / "old.K1"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new.K1", "old.K1"}));
}
