// The library format on its own: every refusal of the one reader with its kind and reason, the
// order the checks are made in, and the writer read back. The loader's messages and exits, and
// the tool's, are tested with their programs; here is what both of them go by.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library/library_format.hpp"
#include "support/fixture.hpp"

namespace {

using library::Counts;
using library::LibraryBody;
using library::LibraryLayout;
using library::Refusal;
using testing_support::Fixture;
using testing_support::FixtureGroup;
using testing_support::FixturePatch;
using testing_support::put_word;
using Bytes = std::vector<std::uint8_t>;
using Kind = Refusal::Kind;

std::optional<Refusal> refusal_of(const std::string& file) {
    const Bytes b(file.begin(), file.end());
    Counts counts;
    LibraryBody body;
    return library::read_library(library::HeldLibrary(b), counts, body);
}

Fixture sound() {
    return Fixture{"Sound",
                   {{"One", {FixturePatch{"a"}, FixturePatch{"b"}}}, {"Two", {FixturePatch{"c"}}}}};
}

TEST(LibraryFormat, EveryRefusalHasItsKindAndReason) {
    const std::string base = testing_support::library_bytes(sound());
    const LibraryLayout at{3, 2};
    auto with_word = [&](std::int64_t offset, std::int16_t value) {
        std::string b = base;
        put_word(b, offset, value);
        return b;
    };
    // M = -1 with N = 15 gives 116 * -1 + 120 + 86 = 90 bytes, a length that matches.
    std::string negative(90, ' ');
    put_word(negative, 86, 15);
    put_word(negative, 88, -1);
    // M = 1, N = 0: the length matches, but there is no group for the patch; and the reverse.
    std::string orphan(static_cast<std::size_t>(library::library_bytes(1, 0)), '\0');
    put_word(orphan, orphan.size() - 2, 1);
    std::string groups_only(static_cast<std::size_t>(library::library_bytes(0, 1)), '\0');
    put_word(groups_only, groups_only.size() - 4, 1);
    Fixture many{"Many", {}};
    for (int g = 0; g < 188; ++g) many.groups.push_back({"G", {FixturePatch{"p"}}});
    const std::string too_many = testing_support::library_bytes(many);

    const struct {
        const char* what;
        std::string bytes;
        Kind kind;
        const char* reason;
    } cases[] = {
        {"a SysEx file", std::string("\xF0\x40\x00\x20\x00\x03\xF7", 7), Kind::sysex,
         "it is a SysEx file"},
        {"two bytes of SysEx", "\xF0\xF7", Kind::sysex, "it is a SysEx file"},
        {"no bytes", "", Kind::too_short, "too short to hold the counts (0 bytes)"},
        {"three bytes", "abc", Kind::too_short, "too short to hold the counts (3 bytes)"},
        {"one byte long", base + "x", Kind::wrong_length,
         // The counts are read from the last four bytes, whatever they are.
         "length 451 does not match 30720 patches and 768 groups (3569750 bytes)"},
        {"counts claim more", with_word(at.counts() + 2, 4), Kind::wrong_length,
         "length 450 does not match 4 patches and 2 groups (566 bytes)"},
        {"negative counts", negative, Kind::negative_counts,
         "negative counts (-1 patches, 15 groups)"},
        {"patches without groups", orphan, Kind::patch_index, "patches without groups"},
        {"groups without patches", groups_only, Kind::patch_index, "groups without patches"},
        {"record outside 1..M", with_word(at.patch_index() + 2, 4), Kind::patch_index,
         "patch index word 2 is 4, outside 1-3"},
        {"record 0", with_word(at.patch_index(), 0), Kind::patch_index,
         "patch index word 1 is 0, outside 1-3"},
        {"record listed twice", with_word(at.patch_index() + 2, 1), Kind::patch_index,
         "patch index word 2 is 1, a record already listed"},
        {"first group past 1", with_word(at.group_starts(), 2), Kind::group_starts,
         "group starts run from 2 to 4, not from 1 to 4"},
        {"groups end short of M + 1", with_word(at.group_starts() + 4, 3), Kind::group_starts,
         "group starts run from 1 to 3, not from 1 to 4"},
        {"empty group", with_word(at.group_starts() + 2, 1), Kind::group_starts,
         "group 1 is empty or out of order"},
        {"groups going back", with_word(at.group_starts() + 2, 0), Kind::group_starts,
         "group 1 is empty or out of order"},
        {"188 groups", too_many, Kind::too_many_groups,
         "188 groups, more than the 187 the browser can show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Refusal> r = refusal_of(c.bytes);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->reason, c.reason);
    }
}

TEST(LibraryFormat, TheBodyIsCheckedBeforeTheGroupCount) {
    // 188 groups and a broken index: the index is what is told, for the browser and the tool.
    Fixture many{"Many", {}};
    for (int g = 0; g < 188; ++g) many.groups.push_back({"G", {FixturePatch{"p"}}});
    std::string bytes = testing_support::library_bytes(many);
    put_word(bytes, LibraryLayout{188, 188}.patch_index(), 0);
    EXPECT_EQ(refusal_of(bytes)->kind, Kind::patch_index);
}

// Bytes that cannot be read where they are (a file that shrank, a failing disk) are a refusal of
// their own, never a read past what is there.
TEST(LibraryFormat, ASourceThatCannotBeReadIsToldApart) {
    struct Failing : library::LibrarySource {
        Failing(std::int64_t s, std::int64_t f) : size(s), fail_from(f) {}
        std::int64_t size;
        std::int64_t fail_from; // reads reaching this far fail
        std::int64_t length() const override { return size; }
        bool read(std::int64_t at, std::uint8_t* into, std::size_t n) const override {
            if (at + static_cast<std::int64_t>(n) > fail_from) return false;
            std::fill_n(into, n, 0);
            return true;
        }
    };
    const std::int64_t empty_library = library::library_bytes(0, 0);
    // Its length unknown; its first byte unreadable; its counts unreadable.
    const Failing cases[] = {{-1, 0}, {empty_library, 0}, {empty_library, empty_library - 1}};
    for (const Failing& f : cases) {
        Counts counts;
        LibraryBody body;
        const auto r = library::read_library(f, counts, body);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, Kind::unreadable);
    }
}

TEST(LibraryFormat, WhatIsWrittenReadsBack) {
    Fixture f = sound();
    f.groups[0].patches[0].comment = "a comment that is too long";
    f.groups[1].patches[0].tun_byte = 255;
    f.stored_index = std::vector<std::int16_t>{3, 1, 2};
    const std::string file = testing_support::library_bytes(f);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(LibraryLayout{3, 2}.length()));
    const Bytes b(file.begin(), file.end());
    Counts counts;
    LibraryBody body;
    ASSERT_FALSE(library::read_library(library::HeldLibrary(b), counts, body));
    EXPECT_EQ(counts.patches, 3);
    EXPECT_EQ(counts.groups, 2);
    EXPECT_EQ(body.patch_index, (std::vector<std::int16_t>{0, 3, 1, 2}));
    EXPECT_EQ(body.group_start, (std::vector<std::int32_t>{0, 1, 3, 4}));
    EXPECT_EQ(body.group_names, (std::vector<std::string>{"", "One   ", "Two   "}));
    EXPECT_EQ(library::right_trim(body.title), "Sound");
    // List position 1 ("a") is record 3; its comment was cut to 12 bytes.
    library::StoredPatch p;
    library::read_columns(body.column_block, 3, 3, p);
    EXPECT_EQ(p.name, "a         ");
    EXPECT_EQ(p.comment, "a comment th");
    library::read_columns(body.column_block, 3, 2, p); // position 3: "c"
    EXPECT_EQ(p.name, "c         ");
    EXPECT_EQ(p.tun, 255);
    const library::Columns columns{body.column_block, 3};
    EXPECT_EQ(columns.byte(3, 2), 255);
    EXPECT_EQ(library::column_offsets(3),
              (std::array<std::int32_t, 8>{0, 30, 33, 36, 39, 42, 45, 81}));
    // The records open the file in record order.
    const library::PatchRecord third = library::record_of(b, 3);
    EXPECT_TRUE(std::equal(third.begin(), third.end(), b.begin() + 2 * 87));
}

} // namespace

// Read for a start, an index that lists the records in order is checked a piece at a time and
// not kept; any other is read and checked whole, with the same refusals as a full read. Indexes
// longer than a piece, out of order only past the first one, show a piece's edge.
TEST(LibraryFormat, AnIndexInRecordOrderIsCheckedButNotKept) {
    constexpr int m = 20000;
    auto in_order = [] {
        std::vector<std::int16_t> index(m);
        for (int i = 0; i < m; ++i)
            index[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i + 1);
        return index;
    };
    auto swapped = [&](int a, int b) {
        auto index = in_order();
        std::swap(index[static_cast<std::size_t>(a)], index[static_cast<std::size_t>(b)]);
        return index;
    };
    auto with = [&](int at, std::int16_t value) {
        auto index = in_order();
        index[static_cast<std::size_t>(at)] = value;
        return index;
    };
    const struct {
        const char* what;
        std::vector<std::int16_t> index;
        bool kept;
        const char* refusal; // nullptr: accepted
    } cases[] = {
        {"in order", in_order(), false, nullptr},
        {"two swapped in the first piece", swapped(0, 1), true, nullptr},
        {"two swapped across a piece's edge", swapped(8191, 8192), true, nullptr},
        {"two swapped in the last piece", swapped(m - 2, m - 1), true, nullptr},
        {"a record twice past the first piece", with(10000, 17), true,
         "patch index word 10001 is 17, a record already listed"},
        {"a record outside past the first piece", with(m - 1, m + 1), true,
         "patch index word 20000 is 20001, outside 1-20000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f{"Big", {{"All", std::vector<FixturePatch>(m, FixturePatch{"p"})}}};
        f.stored_index = c.index;
        const std::string file = testing_support::library_bytes(f);
        const Bytes b(file.begin(), file.end());
        for (const auto parts : {library::ListParts::read, library::ListParts::later}) {
            Counts counts;
            LibraryBody body;
            const auto r = library::read_library(library::HeldLibrary(b), counts, body, parts);
            if (c.refusal) {
                ASSERT_TRUE(r.has_value());
                EXPECT_EQ(r->kind, Kind::patch_index);
                EXPECT_EQ(r->reason, c.refusal);
                continue;
            }
            ASSERT_FALSE(r.has_value()) << r->reason;
            const bool later = parts == library::ListParts::later;
            EXPECT_EQ(body.column_block.empty(), later);
            if (later && !c.kept) {
                EXPECT_TRUE(body.patch_index.empty());
                continue;
            }
            std::vector<std::int16_t> want{0};
            want.insert(want.end(), c.index.begin(), c.index.end());
            EXPECT_EQ(body.patch_index, want);
        }
    }
}
