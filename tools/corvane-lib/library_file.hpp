// The library file as the tool sees it: composed from groups of patches, and read back with every
// test the program's loader makes (both through library/library_format.hpp). Records are stored in
// list order, so the patch index starts as 1..M.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/library_format.hpp"
#include "patch_ranges.hpp"

namespace corvlib {

using library::comment_width;
using library::fit;
using library::group_name_width;
using library::library_bytes;
using library::max_groups;
using library::max_patches;
using library::name_width;
using library::title_width;
// No file the tool reads can be longer than the largest library and still be of use.
constexpr std::int64_t max_input_bytes = library::max_library_bytes;

using Entry = library::StoredPatch;

struct Group {
    std::string name; // 6 bytes
    std::vector<Entry> entries;
};

// How the list orders each group. Records always stay in the order given (for a bank, its slot
// order, which is what sending the group puts back). The browser opens with "Att" as its order
// column, so a new library lists each group in ascending attack byte, the key the browser sorts
// that column by, equal attacks as given; as_given keeps the list in record order.
enum class ListOrder { as_given, ascending_attack };

// The bytes of a library with `groups` in order. The caller keeps to the limits above and
// leaves no group empty.
std::vector<std::uint8_t> compose_library(const std::vector<Group>& groups,
                                          const std::string& title,
                                          ListOrder order = ListOrder::as_given);

// A library read back. Positions count from 1 as in the file.
struct LibraryView {
    int patch_count = 0, group_count = 0;
    std::vector<int> patch_index;         // 1..M, element 0 unused
    std::vector<int> group_start;         // 1..N+1, element 0 unused
    std::vector<std::string> group_names; // 1..N
    std::string title;                    // 80 bytes as stored
    std::vector<Entry> records;           // 1..M by record number, element 0 unused
};

// Group g's record numbers in record order: the order its patches came in (a fetch's or a
// backup's slot order), which `send` and `export` address to consecutive slots. The list
// order may have been sorted for the browser.
std::vector<int> group_records(const LibraryView& lib, int g);

// Refuses (returning the reason) exactly what the program refuses, read by the program's one
// reader (library::read_library): a length that does not match the counts, negative counts, a
// patch index that is not a permutation of 1..M, group starts that do not rise from 1 to M + 1
// without an empty group, more groups than can be shown. A SysEx file is told apart, since it is
// the one wrong file a user is likely to give.
std::optional<LibraryView> read_library(const std::vector<std::uint8_t>& bytes, std::string& why);

} // namespace corvlib
