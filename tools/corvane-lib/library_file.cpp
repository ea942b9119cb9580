#include "library_file.hpp"

#include <algorithm>
#include <cstring>

namespace corvlib {

std::string fit(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

namespace {

void put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put_text(std::vector<std::uint8_t>& out, const std::string& t, std::size_t width) {
    std::string f = fit(t, width);
    out.insert(out.end(), f.begin(), f.end());
}
int get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

} // namespace

std::vector<std::uint8_t> compose_library(const std::vector<Group>& groups,
                                          const std::string& title, ListOrder order) {
    std::vector<const Entry*> all;
    for (const Group& g : groups)
        for (const Entry& e : g.entries) all.push_back(&e);
    const int m = static_cast<int>(all.size()), n = static_cast<int>(groups.size());
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(library_bytes(m, n)));
    for (const Entry* e : all) out.insert(out.end(), e->data.begin(), e->data.end());
    int first = 1;
    for (const Group& g : groups) {
        std::vector<int> list(g.entries.size());
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i);
        if (order == ListOrder::ascending_attack)
            std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
                return g.entries[static_cast<std::size_t>(a)].att <
                       g.entries[static_cast<std::size_t>(b)].att;
            });
        for (int i : list) put16(out, first + i);
        first += static_cast<int>(list.size());
    }
    int start = 1;
    for (const Group& g : groups) {
        put16(out, start);
        start += static_cast<int>(g.entries.size());
    }
    put16(out, start);
    for (const Entry* e : all) put_text(out, e->name, name_width);
    for (const Entry* e : all) out.push_back(e->att);
    for (const Entry* e : all) out.push_back(e->sus);
    for (const Entry* e : all) out.push_back(e->tun);
    for (const Entry* e : all) out.push_back(e->primary);
    for (const Entry* e : all) out.push_back(e->secondary);
    for (const Entry* e : all) put_text(out, e->comment, comment_width);
    for (const Group& g : groups) put_text(out, g.name, group_name_width);
    put_text(out, title, title_width);
    put16(out, n);
    put16(out, m);
    return out;
}

std::vector<int> group_records(const LibraryView& lib, int g) {
    std::vector<int> records(lib.patch_index.begin() + lib.group_start[g],
                             lib.patch_index.begin() + lib.group_start[g + 1]);
    std::sort(records.begin(), records.end());
    return records;
}

std::optional<LibraryView> read_library(const std::vector<std::uint8_t>& b, std::string& why) {
    const std::int64_t len = static_cast<std::int64_t>(b.size());
    // A library's last byte is the high byte of a patch count from 0 to 32,767, never F7.
    if (len >= 2 && b.front() == sysex_start && b.back() == sysex_end) {
        const bool k1 = len >= 6 && b[1] == kawai_id && b[4] == k1_group && b[5] == k1_machine;
        why = std::string(k1 ? "it is a K1 SysEx file" : "it is a SysEx file") +
              "; corvane-lib build makes a library of K1 single and block dumps";
        return std::nullopt;
    }
    if (len < 4) {
        why = "too short to hold the counts (" + std::to_string(len) + " bytes)";
        return std::nullopt;
    }
    const std::int64_t n = get16(b, b.size() - 4), m = get16(b, b.size() - 2);
    const std::int64_t want = library_bytes(m, n);
    if (len != want) {
        why = "length " + std::to_string(len) + " does not match " + std::to_string(m) +
              " patches and " + std::to_string(n) + " groups (" + std::to_string(want) + " bytes)";
        return std::nullopt;
    }
    if (m < 0 || n < 0) {
        why =
            "negative counts (" + std::to_string(m) + " patches, " + std::to_string(n) + " groups)";
        return std::nullopt;
    }
    if (n > max_groups) {
        why = std::to_string(n) + " groups, more than the " + std::to_string(max_groups) +
              " the browser can show";
        return std::nullopt;
    }
    if ((m == 0) != (n == 0)) {
        why = m == 0 ? "groups without patches" : "patches without groups";
        return std::nullopt;
    }
    LibraryView v;
    v.patch_count = static_cast<int>(m);
    v.group_count = static_cast<int>(n);
    std::size_t at = 87 * static_cast<std::size_t>(m);
    v.patch_index.assign(m + 1, 0);
    std::vector<bool> seen(m + 1, false);
    for (int i = 1; i <= m; ++i, at += 2) {
        int r = get16(b, at);
        if (r < 1 || r > m || seen[r]) {
            why = "patch index word " + std::to_string(i) + " is " + std::to_string(r) +
                  (r >= 1 && r <= m ? ", a record already listed"
                                    : ", outside 1-" + std::to_string(m));
            return std::nullopt;
        }
        seen[r] = true;
        v.patch_index[i] = r;
    }
    v.group_start.assign(n + 2, 0);
    // Unsigned, as the program reads them: a library of 32,767 patches ends at 32,768.
    for (int g = 1; g <= n + 1; ++g, at += 2)
        v.group_start[g] = static_cast<std::uint16_t>(get16(b, at));
    if (n > 0) {
        if (v.group_start[1] != 1 || v.group_start[n + 1] != m + 1) {
            why = "group starts run from " + std::to_string(v.group_start[1]) + " to " +
                  std::to_string(v.group_start[n + 1]) + ", not from 1 to " + std::to_string(m + 1);
            return std::nullopt;
        }
        for (int g = 1; g <= n; ++g)
            if (v.group_start[g + 1] <= v.group_start[g]) {
                why = "group " + std::to_string(g) + " is empty or out of order";
                return std::nullopt;
            }
    }
    const std::size_t cb = at, mm = static_cast<std::size_t>(m);
    v.records.assign(m + 1, Entry{});
    for (std::size_t r = 1; r <= mm; ++r) {
        Entry& e = v.records[r];
        std::memcpy(e.data.data(), &b[(r - 1) * 87], 87);
        e.name.assign(reinterpret_cast<const char*>(&b[cb + (r - 1) * 10]), 10);
        e.att = b[cb + 10 * mm + r - 1];
        e.sus = b[cb + 11 * mm + r - 1];
        e.tun = b[cb + 12 * mm + r - 1];
        e.primary = b[cb + 13 * mm + r - 1];
        e.secondary = b[cb + 14 * mm + r - 1];
        e.comment.assign(reinterpret_cast<const char*>(&b[cb + 15 * mm + (r - 1) * 12]), 12);
    }
    at = cb + 27 * mm;
    v.group_names.assign(n + 1, "");
    for (int g = 1; g <= n; ++g, at += 6)
        v.group_names[g].assign(reinterpret_cast<const char*>(&b[at]), 6);
    v.title.assign(reinterpret_cast<const char*>(&b[at]), 80);
    return v;
}

} // namespace corvlib
