/*
 * Finds patches that are equal in everything but the name, either to drop the later ones from
 * groups or to list them as sets. Both functions compare what sound_of returns, a view into the
 * patch itself that is valid only as long as the patch stays in place.
 */
#include "dupes.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace corvlib {

std::string_view sound_of(const PatchRecord& patch) {
    return {reinterpret_cast<const char*>(patch.data()) + name_width,
            static_cast<std::size_t>(single_size - name_width)};
}

LeftOut leave_out_duplicates(std::vector<Group>& groups) {
    LeftOut out;
    // Holds copies, not views, because erase_if moves entries about and destroys some while the
    // set is still in use. It spans all groups.
    std::set<std::string> taken;
    for (Group& g : groups) {
        const std::size_t before = g.entries.size();
        std::erase_if(g.entries, [&](const Entry& e) {
            return !taken.insert(std::string(sound_of(e.data))).second;
        });
        out.patches += static_cast<int>(before - g.entries.size());
        if (g.entries.empty()) out.emptied_groups.push_back(g.name);
    }
    std::erase_if(groups, [](const Group& g) { return g.entries.empty(); });
    return out;
}

std::vector<std::vector<DuplicateMember>> duplicate_sets(const LibraryView& lib) {
    std::map<std::string_view, std::size_t> set_of; // sound -> index into `all`
    std::vector<std::vector<DuplicateMember>> all;
    for (int g = 1; g <= lib.group_count; ++g)
        for (int pos = lib.group_start[g]; pos < lib.group_start[g + 1]; ++pos) {
            const int r = lib.patch_index[pos];
            // all.size() is the index the new set will get. An index stays good when `all` grows,
            // where a pointer might not.
            auto [it, fresh] = set_of.try_emplace(sound_of(lib.records[r].data), all.size());
            if (fresh) all.emplace_back();
            all[it->second].push_back({g, pos, r});
        }
    std::erase_if(all, [](const auto& s) { return s.size() < 2; });
    return all;
}

} // namespace corvlib
