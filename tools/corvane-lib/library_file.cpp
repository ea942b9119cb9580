/*
 * Turns groups of patches into library bytes and reads such bytes back into a LibraryView, leaving
 * the file format to the library namespace. Records keep the order given, group after group, while
 * the patch index alone carries the list order. Record numbers and index positions count from 1,
 * so the view's vectors keep an unused element 0.
 */
#include "library_file.hpp"

#include <algorithm>

#include "midi/k1_messages.hpp"

namespace corvlib {

std::vector<std::uint8_t> compose_library(const std::vector<Group>& groups,
                                          const std::string& title, ListOrder order) {
    library::LibraryContents c;
    c.title = title;
    int first = 1;
    for (const Group& g : groups) {
        c.records.insert(c.records.end(), g.entries.begin(), g.entries.end());
        c.groups.push_back({g.name, static_cast<int>(g.entries.size())});
        std::vector<int> list(g.entries.size());
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i);
        // Only the index is sorted: attacks 30, 5, 30 in a first group give the list 1, 0, 2 and
        // index entries 2, 1, 3.
        if (order == ListOrder::ascending_attack)
            std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
                return g.entries[static_cast<std::size_t>(a)].att <
                       g.entries[static_cast<std::size_t>(b)].att;
            });
        // `list` counts from 0 within its group and `first` shifts it to file numbering: after a
        // group of 3 patches, the next starts at record 4. The cast relies on the caller keeping
        // to max_patches.
        for (int i : list) c.patch_index.push_back(static_cast<std::int16_t>(first + i));
        first += static_cast<int>(list.size());
    }
    return library::compose_library(c);
}

// `g` runs from 1 to group_count; the last group is closed by the extra start at N + 1.
std::vector<int> group_records(const LibraryView& lib, int g) {
    std::vector<int> records(lib.patch_index.begin() + lib.group_start[g],
                             lib.patch_index.begin() + lib.group_start[g + 1]);
    std::sort(records.begin(), records.end());
    return records;
}

std::optional<LibraryView> read_library(const std::vector<std::uint8_t>& b, std::string& why) {
    library::Counts counts;
    library::LibraryBody body;
    if (std::optional<library::Refusal> r =
            library::read_library(library::HeldLibrary(b), counts, body)) {
        if (r->kind == library::Refusal::Kind::sysex) {
            const bool k1 = midi::k1::is_k1_message(b);
            why = std::string(k1 ? "it is a K1 SysEx file" : "it is a SysEx file") +
                  "; corvane-lib build makes a library of K1 single and block dumps";
        } else {
            why = r->reason;
        }
        return std::nullopt;
    }
    LibraryView v;
    const int m = counts.patches;
    v.patch_count = m;
    v.group_count = counts.groups;
    v.patch_index.assign(body.patch_index.begin(), body.patch_index.end());
    v.group_start.assign(body.group_start.begin(), body.group_start.end());
    v.group_names = std::move(body.group_names);
    v.title = std::move(body.title);
    // One blank entry in front lets record numbers index the vector directly.
    v.records.assign(static_cast<std::size_t>(m) + 1, Entry{});
    for (int i = 1; i <= m; ++i) {
        Entry& e = v.records[static_cast<std::size_t>(i)];
        // The patch bytes come from the file's record, the other fields from the column block.
        e.data = library::record_of(b, i);
        library::read_columns(body.column_block, m, i, e);
    }
    return v;
}

} // namespace corvlib
