#include "library/library_format.hpp"

namespace library {

namespace {

std::int16_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
}

void put_word(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put_text(std::vector<std::uint8_t>& out, const std::string& text, int width) {
    const std::string f = fit(text, static_cast<std::size_t>(width));
    out.insert(out.end(), f.begin(), f.end());
}

Refusal refusal(Refusal::Kind kind, std::string reason) {
    return Refusal{kind, std::move(reason)};
}

} // namespace

std::string fit(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::optional<Refusal> read_counts(std::int64_t length, std::uint8_t first,
                                   std::span<const std::uint8_t> last, Counts& counts) {
    using Kind = Refusal::Kind;
    if (length >= 2 && !last.empty() && first == sysex_start && last.back() == sysex_end)
        return refusal(Kind::sysex, "it is a SysEx file");
    if (length < count_bytes || last.size() < count_bytes)
        return refusal(Kind::too_short,
                       "too short to hold the counts (" + std::to_string(length) + " bytes)");
    const std::int64_t n = word_at(last, last.size() - 4), m = word_at(last, last.size() - 2);
    const std::int64_t want = library_bytes(m, n);
    if (length != want)
        return refusal(Kind::wrong_length, "length " + std::to_string(length) + " does not match " +
                                               std::to_string(m) + " patches and " +
                                               std::to_string(n) + " groups (" +
                                               std::to_string(want) + " bytes)");
    // Negative counts can still match a length; nothing can be allocated for them.
    if (m < 0 || n < 0)
        return refusal(Kind::negative_counts, "negative counts (" + std::to_string(m) +
                                                  " patches, " + std::to_string(n) + " groups)");
    counts = Counts{static_cast<int>(m), static_cast<int>(n)};
    return std::nullopt;
}

std::optional<Refusal> check_group_count(const Counts& counts) {
    if (counts.groups <= max_groups) return std::nullopt;
    return refusal(Refusal::Kind::too_many_groups,
                   std::to_string(counts.groups) + " groups, more than the " +
                       std::to_string(max_groups) + " the browser can show");
}

std::optional<Refusal> read_body(const Counts& counts, std::span<const std::uint8_t> b,
                                 LibraryBody& body) {
    using Kind = Refusal::Kind;
    const int m = counts.patches, n = counts.groups;
    const auto mm = static_cast<std::size_t>(m), nn = static_cast<std::size_t>(n);
    const LibraryLayout layout{m, n};
    if (b.size() != static_cast<std::size_t>(layout.length() - layout.patch_index()))
        return refusal(Kind::wrong_length, "the counts do not match the bytes given");
    if ((m == 0) != (n == 0))
        return refusal(Kind::patch_index,
                       m == 0 ? "groups without patches" : "patches without groups");

    std::size_t at = 0;
    // Every list position must name a record, each record once; otherwise rows, sorting and
    // sending would read outside the arrays or show one patch twice.
    body.patch_index.assign(mm + 1, 0);
    // A byte a record rather than a bit: this loop is a large part of a large library's
    // start-up.
    std::vector<std::uint8_t> seen(mm + 1, 0);
    const std::uint8_t* word = b.data();
    for (std::size_t i = 1; i <= mm; ++i, word += 2) {
        const int r =
            static_cast<std::int16_t>(static_cast<std::uint16_t>(word[0] | (word[1] << 8)));
        if (r < 1 || r > m || seen[static_cast<std::size_t>(r)] != 0)
            return refusal(Kind::patch_index,
                           "patch index word " + std::to_string(i) + " is " + std::to_string(r) +
                               (r >= 1 && r <= m ? ", a record already listed"
                                                 : ", outside 1-" + std::to_string(m)));
        seen[static_cast<std::size_t>(r)] = 1;
        body.patch_index[i] = static_cast<std::int16_t>(r);
    }
    at += 2 * mm;

    body.group_start.assign(nn + 2, 0);
    for (std::size_t g = 1; g <= nn + 1; ++g, at += 2)
        body.group_start[g] = static_cast<std::uint16_t>(word_at(b, at));
    // An empty library's lone group-start word bounds no group, so whatever it holds the list
    // simply ends at position 1.
    if (n == 0) body.group_start[1] = 1;
    // Groups run from position 1 to M, one after another, none empty: the list drawing counts on
    // every group having a first patch.
    const auto& start = body.group_start;
    if (start[1] != 1 || start[nn + 1] != m + 1)
        return refusal(Kind::group_starts, "group starts run from " + std::to_string(start[1]) +
                                               " to " + std::to_string(start[nn + 1]) +
                                               ", not from 1 to " + std::to_string(m + 1));
    for (std::size_t g = 1; g <= nn; ++g)
        if (start[g + 1] <= start[g])
            return refusal(Kind::group_starts,
                           "group " + std::to_string(g) + " is empty or out of order");

    const auto text = [&](std::size_t from, std::size_t count) {
        return std::string(reinterpret_cast<const char*>(b.data() + from), count);
    };
    body.column_block = text(at, column_bytes * mm);
    at += column_bytes * mm;
    body.group_names.assign(nn + 1, std::string());
    for (std::size_t g = 1; g <= nn; ++g, at += group_name_width)
        body.group_names[g] = text(at, group_name_width);
    body.title = text(at, title_width);
    return std::nullopt;
}

void read_columns(std::string_view block, int m, int r, StoredPatch& p) {
    const auto mm = static_cast<std::size_t>(m), i = static_cast<std::size_t>(r - 1);
    const auto byte = [&](std::size_t column) {
        return static_cast<std::uint8_t>(block[name_width * mm + column * mm + i]);
    };
    p.name = std::string(block.substr(i * name_width, name_width));
    p.att = byte(0);
    p.sus = byte(1);
    p.tun = byte(2);
    p.primary = byte(3);
    p.secondary = byte(4);
    p.comment = std::string(block.substr((name_width + 5) * mm + i * comment_width, comment_width));
}

std::vector<std::uint8_t> compose_library(const LibraryContents& c) {
    const auto& recs = c.records;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(library_bytes(
        static_cast<std::int64_t>(recs.size()), static_cast<std::int64_t>(c.groups.size()))));
    for (const StoredPatch& p : recs) out.insert(out.end(), p.data.begin(), p.data.end());
    for (std::int16_t r : c.patch_index) put_word(out, r);
    int start = 1;
    for (const StoredGroup& g : c.groups) {
        put_word(out, start);
        start += g.patch_count;
    }
    put_word(out, start);
    for (const StoredPatch& p : recs) put_text(out, p.name, name_width);
    for (const StoredPatch& p : recs) out.push_back(p.att);
    for (const StoredPatch& p : recs) out.push_back(p.sus);
    for (const StoredPatch& p : recs) out.push_back(p.tun);
    for (const StoredPatch& p : recs) out.push_back(p.primary);
    for (const StoredPatch& p : recs) out.push_back(p.secondary);
    for (const StoredPatch& p : recs) put_text(out, p.comment, comment_width);
    for (const StoredGroup& g : c.groups) put_text(out, g.name, group_name_width);
    put_text(out, c.title, title_width);
    put_word(out, static_cast<int>(c.groups.size()));
    put_word(out, static_cast<int>(recs.size()));
    return out;
}

} // namespace library
