// Patches that sound alike without being the same: `dupes --near D`. Pure, on a library read.
#pragma once

#include <vector>

#include "dupes.hpp"

namespace corvlib {

// The sets that chains of patches at most `max_distance` tenths apart link (single linkage, the
// distance of library/patch_distance.hpp), members in list order, sets in the order of their
// first member, as duplicate_sets gives the sets of one sound.
std::vector<std::vector<DuplicateMember>> near_sets(const LibraryView& lib, int max_distance);

} // namespace corvlib
