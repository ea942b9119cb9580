/*
 * Words K1 slot numbers for people: the origin comment of a patch and the slot range of an export.
 */
#include "library_rules.hpp"

#include <algorithm>

#include "library/library.hpp"

namespace corvlib {

std::string origin_comment(int slot) {
    if (slot < 0 || slot > 127) return fit("", comment_width);
    return fit("from " + library::slot_text(slot), comment_width);
}

std::string export_slots(std::size_t count) {
    if (count == 0) return "";
    // The cap makes 200 patches give last = 127, the final slot.
    const int last = static_cast<int>(std::min<std::size_t>(count, 128)) - 1;
    return last == 0 ? library::slot_text(0)
                     : library::slot_text(0) + "-" + library::slot_text(last);
}

} // namespace corvlib
