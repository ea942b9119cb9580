// mkfixture: writes a library file from a text description, or a large generated one.
//   mkfixture DESCRIPTION.txt OUT.K1     (DESCRIPTION "-" reads standard input)
//   mkfixture --big N GROUPS OUT.K1      (N patches in GROUPS groups, the same bytes every run)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/fixture.hpp"

namespace {

// Returns the exit status so that main can return the call itself: 2 stands for bad arguments, 1
// for input or output that failed.
int usage() {
    std::cerr << "usage: mkfixture DESCRIPTION.txt OUT.K1\n"
                 "       mkfixture --big PATCHES GROUPS OUT.K1\n";
    return 2;
}

// Takes the text only if strtol consumes it to the end and the value lies in lo..hi: "12x" stops
// at the x and an empty string converts nothing, so both give false. `out` is written only on
// success.
bool parse_count(const char* text, long lo, long hi, int& out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

int write_out(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the one test below catches a failed open, write or flush.
    out.close();
    if (!out) {
        std::cerr << "mkfixture: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace testing_support;
    if (argc == 5 && std::string(argv[1]) == "--big") {
        int patches = 0, groups = 0;
        // With 5 patches, 1 to 5 groups pass and 6 are refused; with 0 patches only 0 groups pass.
        if (!parse_count(argv[2], 0, 32767, patches) || !parse_count(argv[3], 0, 32767, groups) ||
            (patches > 0 && (groups < 1 || groups > patches)) || (patches == 0 && groups != 0)) {
            std::cerr << "mkfixture: need 0..32767 patches and 1..PATCHES groups (0 for none)\n";
            return 2;
        }
        RandomFixtureOptions options;
        options.patches = patches;
        options.groups = groups;
        options.distinct_keys = 64;
        return write_out(argv[4], library_bytes(random_fixture(1, options)));
    }
    // A --big call with one count left out has argc 4 and ends here.
    if (argc != 3) return usage();

    std::string text;
    if (std::string(argv[1]) == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::cerr << "mkfixture: cannot read " << argv[1] << "\n";
            return 1;
        }
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string error;
    auto fixture = parse_fixture_text(text, error);
    if (!fixture) {
        std::cerr << "mkfixture: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    // The same ceiling as for --big, checked before anything is written.
    if (fixture->patch_count() > 32767 || fixture->groups.size() > 32767) {
        std::cerr << "mkfixture: more than 32,767 patches or groups cannot be stored\n";
        return 1;
    }
    return write_out(argv[2], library_bytes(*fixture));
}
