// Every input in the fuzz corpora, replayed through its fuzz target in the normal build (and so
// under the sanitizers in CI). An input that once crashed a target is added to its corpus and
// from then on is a regression test here. A target signals a broken invariant by aborting, so a
// failure ends this program; the last "replaying" line names the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The targets' entry points, renamed at compile time so that all of them fit in one program.
#define FUZZ_TARGETS(X)                                                                            \
    X(fuzz_load_library)                                                                           \
    X(fuzz_key_decoder)                                                                            \
    X(fuzz_reply_code)                                                                             \
    X(fuzz_command_line)                                                                           \
    X(fuzz_sysex_reader)

#define DECLARE(name) extern "C" int name##_one_input(const std::uint8_t*, std::size_t);
FUZZ_TARGETS(DECLARE)
#undef DECLARE

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    int (*one_input)(const std::uint8_t*, std::size_t);
};

#define ENTRY(name) Target{#name, name##_one_input},
const Target targets[] = {FUZZ_TARGETS(ENTRY)};
#undef ENTRY

void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryInputRunsClean) {
    const fs::path dir = fs::path(CORVANE_SOURCE_DIR) / "fuzz" / "corpus" / GetParam().name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << dir;
    for (const fs::path& p : inputs) {
        std::fprintf(stderr, "replaying %s\n", p.c_str());
        std::ifstream in(p, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        // An exact-size copy, so that a read past the input shows under AddressSanitizer.
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        EXPECT_EQ(GetParam().one_input(data.data(), data.size()), 0) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
