// What the program file asks of the system when it starts: every shared library it names is
// mapped and relocated before the first screen, each costing about as much as the rest of the
// start-up. The terminal library and the C library are all a start needs; libasound is loaded
// when an ALSA port is used.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

std::set<std::string> needed_libraries(const std::string& program) {
    const std::string command = "readelf -d --wide '" + program + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    std::set<std::string> needed;
    if (!p) return needed;
    char line[512];
    while (std::fgets(line, sizeof line, p.get())) {
        const std::string l = line;
        const auto open = l.find("(NEEDED)");
        const auto from = l.find('[', open), to = l.find(']', from);
        if (open != std::string::npos && from != std::string::npos && to != std::string::npos)
            needed.insert(l.substr(from + 1, to - from - 1));
    }
    return needed;
}

} // namespace

TEST(ProgramFile, NamesOnlyTheLibrariesAStartNeeds) {
#ifdef CORVANE_SANITIZED
    GTEST_SKIP() << "a sanitizer build loads the sanitizers' own libraries";
#endif
    const std::set<std::string> needed = needed_libraries(CORVANE_BINARY);
    ASSERT_FALSE(needed.empty()) << "readelf could not read " << CORVANE_BINARY;
    std::set<std::string> allowed = {"libncursesw.so.6", "libtinfo.so.6", "libc.so.6"};
#if !CORVANE_STATIC_CXX_RUNTIME
    allowed.insert({"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1"});
#endif
    // The dynamic loader is mapped for every program anyway; the unwinder linked in asks it
    // where code lies.
    for (const std::string& lib : needed)
        EXPECT_TRUE(allowed.count(lib) || lib.rfind("ld-linux", 0) == 0) << lib;
}
