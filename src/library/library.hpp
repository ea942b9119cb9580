// The patch library in memory: counts, list order, groups, display columns, title, sent marks,
// and the library file kept open read-only for the patch records. Loaded once at start-up, the
// display columns when they are first needed.
// Uses only platform services; never draws and never writes a file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_format.hpp"
#include "platform/files.hpp"

namespace library {

struct Library {
    int patch_count = 0; // M, stored as a signed 16-bit count
    int group_count = 0; // N
    // Arrays count from 1; element 0 holds nothing.
    std::vector<std::int16_t> patch_index; // 0..M: list position -> record number; see read_list
    // 0..N+1: first list position of each group. Wider than the stored word: a library of
    // 32,767 patches ends its last group at 32,768.
    std::vector<std::int32_t> group_start;
    std::vector<std::string> group_names; // 0..N: 6 bytes each, as stored
    std::vector<bool> group_needs_sort;   // 0..N: the group must be ordered again
    std::string column_block;             // 27 * M bytes, as stored; see read_list
    std::array<std::int32_t, 8> column_offset{};
    std::string library_title;           // right-trimmed
    std::vector<std::uint8_t> sent_slot; // 0..M by record: 0 never sent, else slot + 1; read_list
    platform::ReadOnlyFile file;
    std::optional<platform::FileIdentity> identity; // the file's as it was loaded
    int order_column = 1; // 0..6, the column every group is ordered by
};

// True when the open library file is no longer what was loaded: written, replaced or cut since,
// or no longer to be told. A library made in memory has no identity and nothing to compare.
// Asked after a record is read, so that a change made before the read or while it ran is seen.
bool changed_on_disk(const Library& lib);

// Loads `file_name` (empty: "Public.K1"; ".K1" added to a name without "."), leaving in
// file_name the name opened, and what only the list shows to read_list. Throws
// library::LoadFailure for a missing file, an invalid library or one that cannot be laid out (and
// the general error for a read that fails after the file was accepted); returns only with a sound
// library: the patch index a permutation of 1..M (held, or found 1..M in order and made by
// read_list), groups non-empty and consecutive from 1 to M + 1, at most max_groups of them. lib
// is replaced only on success.
void load_library(Library& lib, std::string& file_name);

// What only the list of patches needs, made ready where load_library left it: the column block
// read from the library file, the patch index made when the file lists the records in order,
// the sent marks (all unsent). The title screen shows none of it, and with 32,767 patches it is
// most of what a start would read and hold. True when all of it is held (made now, or before, or
// a library made in memory); false when the block cannot be read or the file is no longer what
// was loaded (changed_on_disk tells the two apart), the block then left empty. Called before
// anything shows, orders or sends the patches.
bool read_list(Library& lib);

// True when lib holds its column block and its patch index. Rows, orderings and searches of a
// library that does not are program faults.
bool list_held(const Library& lib);

// Record r (1..M) read afresh from the library file, which keeps the records; false when the
// read fails.
bool read_record(const Library& lib, int r, PatchRecord& data);

// Three-character K1 slot name of slot 0..127: "IA1" .. "eD8"; "???" for any other number.
std::string slot_text(int slot);

// The 80-character row of list position `position` (1..M). wave_names holds 256 names of 17
// characters; a shorter table shows blanks for the missing names. A position outside 1..M is a
// program fault (general error).
std::string patch_row_text(const Library& lib, std::string_view wave_names, int position);

// Puts group g in ascending order of lib.order_column and clears its mark. Equal keys end in
// the order the diminishing-gap exchange sort leaves them, starting from the group's current
// order; callers rely on exactly that order.
void sort_group(Library& lib, int g);

} // namespace library
