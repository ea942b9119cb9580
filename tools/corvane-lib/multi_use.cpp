/*
 * Works in two passes: the first walks the multis in the block dumps and collects, for each single
 * slot, the texts of the multis that play it; the second walks the asked slots and words the
 * result. Since every slot's list is filled in the same multi order, two slots played by the same
 * multis have equal lists, which is what lets neighbours be merged.
 */
#include "multi_use.hpp"

#include <algorithm>
#include <map>

#include "library/library.hpp"
#include "library/multi_layout.hpp"
#include "text.hpp"

namespace corvlib {

namespace multi = library::multi;

std::vector<std::string> played_by(const std::vector<std::vector<std::uint8_t>>& blocks,
                                   const std::vector<midi::k1::Bank>& banks,
                                   const std::vector<int>& slots) {
    // slot -> the multis that play it, each once, in multi order.
    std::map<int, std::vector<std::string>> players;
    // Blocks and banks are paired by index; a surplus in either is ignored.
    for (std::size_t k = 0; k < blocks.size() && k < banks.size(); ++k) {
        for (int i = 0; i < midi::k1::block_patches; ++i) {
            const auto r = midi::k1::block_record(blocks[k], banks[k], i);
            const multi::Data d(r.data(), multi::data_size);
            const int m = banks[k].first_slot + i;
            std::vector<int> played;
            for (int s = 0; s < multi::section_count; ++s) {
                const multi::Section sec = multi::section(d, s);
                const int slot = multi::played_slot(m, sec);
                if (!sec.plays() || slot < 0) continue;
                // A multi may play one slot in several sections; `played` starts empty for each
                // multi, so it is named once per slot.
                if (std::find(played.begin(), played.end(), slot) != played.end()) continue;
                played.push_back(slot);
                players[slot].push_back(multi::multi_text(m) + " \"" +
                                        cp437_to_utf8(right_trim(multi::name(d))) + "\"");
            }
        }
    }
    // Slots next to each other that the same multis play share one line.
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < slots.size();) {
        const auto it = players.find(slots[k]);
        std::size_t end = k + 1;
        if (it == players.end()) {
            k = end;
            continue;
        }
        // With equal lists, slots 0, 1, 2, 5 give one line for 0 to 2 and another for 5. The count
        // test comes first because at() throws for a slot nobody plays.
        while (end < slots.size() && slots[end] == slots[end - 1] + 1 &&
               players.count(slots[end]) && players.at(slots[end]) == it->second)
            ++end;
        const std::vector<std::string>& names = it->second;
        std::string line = library::slot_text(slots[k]);
        if (end - k > 1) line += "-" + library::slot_text(slots[end - 1]) + " are each";
        else line += " is";
        line += " played by " + count_of(static_cast<long long>(names.size()), "multi") + ": ";
        // Three names read "A, B and C", two read "A and B".
        for (std::size_t n = 0; n < names.size(); ++n)
            line += (n ? (n + 1 == names.size() ? " and " : ", ") : "") + names[n];
        lines.push_back(std::move(line));
        k = end;
    }
    return lines;
}

} // namespace corvlib
