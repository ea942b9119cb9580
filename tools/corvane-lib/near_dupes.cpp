/*
 * Lays the library out as two parallel vectors in list order, one of members and one of sound
 * profiles, has near_groups link the profiles, and turns the indices it returns back into members.
 */
#include "near_dupes.hpp"

#include "library/patch_distance.hpp"

namespace corvlib {

std::vector<std::vector<DuplicateMember>> near_sets(const LibraryView& lib, int max_distance) {
    std::vector<DuplicateMember> members; // in list order
    std::vector<library::SoundProfile> profiles;
    for (int g = 1; g <= lib.group_count; ++g)
        for (int pos = lib.group_start[g]; pos < lib.group_start[g + 1]; ++pos) {
            const int r = lib.patch_index[pos];
            // Both vectors must grow together: an index into `profiles` is later used on
            // `members`.
            members.push_back({g, pos, r});
            profiles.push_back(library::sound_profile(lib.records[r].data));
        }
    std::vector<std::vector<DuplicateMember>> sets;
    for (const auto& group : library::near_groups(profiles, max_distance)) {
        auto& set = sets.emplace_back();
        for (std::size_t i : group) set.push_back(members[i]);
    }
    return sets;
}

} // namespace corvlib
