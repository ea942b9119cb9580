// Patches with the same sound: equal in all their K1 data but the 10-byte name. Collections
// gathered from many files hold the same patch under several names; `build --skip-duplicates`
// keeps the first of each sound, and `dupes` shows them all. Pure functions on patches.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "command_parts.hpp"
#include "library_file.hpp"

namespace corvlib {

// The 77 bytes after the name.
std::string_view sound_of(const PatchRecord& patch);

struct LeftOut {
    int patches = 0;
    std::vector<std::string> emptied_groups; // groups left out, every patch of them a duplicate
};

// Leaves out every entry whose sound an earlier one (in group order, then entry order)
// already has, and the groups that this empties.
LeftOut leave_out_duplicates(std::vector<Group>& groups);

struct DuplicateMember {
    int group;    // 1..N
    int position; // list position, 1..M
    int record;   // 1..M
};

// Every set of two or more patches with one sound, members in list order, sets in the order
// of their first member.
std::vector<std::vector<DuplicateMember>> duplicate_sets(const LibraryView& lib);

} // namespace corvlib
