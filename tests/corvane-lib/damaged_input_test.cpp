// The readers on every cut and on scattered damage of sound input: a refusal or a result that
// stays inside its arrays, never a crash. Run under the sanitizers this is where an
// out-of-bounds read would show.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.hpp"
#include "library_file.hpp"
#include "support/fixture.hpp"
#include "sysex_reader.hpp"

using namespace fixtures;

namespace {

void expect_consistent(const corvlib::LibraryView& v) {
    ASSERT_EQ(v.patch_index.size(), static_cast<std::size_t>(v.patch_count) + 1);
    ASSERT_EQ(v.group_start.size(), static_cast<std::size_t>(v.group_count) + 2);
    for (int i = 1; i <= v.patch_count; ++i) {
        ASSERT_GE(v.patch_index[i], 1);
        ASSERT_LE(v.patch_index[i], v.patch_count);
    }
    for (int g = 1; g <= v.group_count; ++g) ASSERT_LT(v.group_start[g], v.group_start[g + 1]);
}

} // namespace

TEST(DamagedInput, LibraryReader) {
    using testing_support::FixturePatch;
    std::string sound = testing_support::library_bytes(
        {"T", {{"A", {FixturePatch{"a"}, FixturePatch{"b"}}}, {"B", {FixturePatch{"c"}}}}});
    const Bytes base(sound.begin(), sound.end());
    std::string why;
    for (std::size_t n = 0; n < base.size(); ++n) {
        Bytes cut(base.begin(), base.begin() + n);
        auto v = corvlib::read_library(cut, why);
        if (v) expect_consistent(*v);
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        Bytes b = base;
        for (int k = 0; k < 3; ++k) b[rng() % (b.size() - 87 * 3) + 87 * 3] = rng() & 0xFF;
        auto v = corvlib::read_library(b, why);
        if (v) expect_consistent(*v);
    }
}

TEST(DamagedInput, SysexReader) {
    std::vector<library::PatchRecord> ps(32, simple("x"));
    const Bytes base =
        cat({midi::k1::single_dump(simple("a"), 0, 1), fixtures::block_dump(ps.data(), 32, 1),
             midi::k1::single_dump(simple("b"), 1, 1)});
    for (std::size_t n = 0; n <= base.size(); ++n) {
        auto r = corvlib::read_sysex_stream(Bytes(base.begin(), base.begin() + n));
        // A cut inside a message is an error; at a message boundary everything before it counts.
        bool boundary = n == 0 || n == 97 || n == 97 + 2825 || n == base.size();
        EXPECT_EQ(r.errors.empty(), boundary) << n;
        EXPECT_LE(r.patches.size(), 34u);
    }
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        Bytes b = base;
        for (int k = 0; k < 4; ++k) b[rng() % b.size()] = rng() & 0xFF;
        auto r = corvlib::read_sysex_stream(b);
        for (const auto& p : r.patches) EXPECT_LT(p.offset, static_cast<long>(b.size()));
    }
}
