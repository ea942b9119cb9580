#include "library/library_format.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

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

namespace {

// True when word i is first + i for every i below m: a library whose list order is its record
// order, as a library is built. Such an index needs no further check, and a large library's
// start-up waits for it.
bool is_record_order(const std::int16_t* words, std::size_t m, std::size_t first) {
    std::size_t i = 0;
    std::uint64_t differ = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four words at a time against the four positions they should hold.
        std::uint64_t expected = 0x0003000200010000 + first * 0x0001000100010001;
        for (; i + 4 <= m; i += 4, expected += 0x0004000400040004) {
            std::uint64_t four;
            std::memcpy(&four, words + i, sizeof four);
            differ |= four ^ expected;
        }
    }
    for (; i < m; ++i)
        differ |= static_cast<std::uint16_t>(static_cast<std::uint16_t>(words[i]) ^
                                             static_cast<std::uint16_t>(first + i));
    return differ == 0;
}

void to_native(std::int16_t* words, std::size_t m) {
    if constexpr (std::endian::native == std::endian::big)
        for (std::size_t i = 0; i < m; ++i) {
            const auto w = static_cast<std::uint16_t>(words[i]);
            words[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((w >> 8) | (w << 8)));
        }
}

// Whether the m index words at `at` are 1..m in order, read a piece at a time, so that nothing
// the size of the index is made to tell. Nothing when they cannot be read.
std::optional<bool> index_in_record_order(const LibrarySource& source, std::int64_t at,
                                          std::size_t m) {
    std::array<std::int16_t, 8192> piece;
    for (std::size_t done = 0; done < m;) {
        const std::size_t n = std::min(piece.size(), m - done);
        if (!source.read(at + static_cast<std::int64_t>(2 * done),
                         reinterpret_cast<std::uint8_t*>(piece.data()), 2 * n))
            return std::nullopt;
        to_native(piece.data(), n);
        if (!is_record_order(piece.data(), n, done + 1)) return false;
        done += n;
    }
    return true;
}

// The patch index, its M words already in body.patch_index[1..M] as the file stores them (or
// none, found 1..M in order and not kept), and the group starts (2N + 2 bytes after it): patches
// and groups both or neither, the index a permutation of 1..M, the groups non-empty and one after
// another from 1 to M + 1.
std::optional<Refusal> check_index(const Counts& counts, std::span<const std::uint8_t> starts,
                                   LibraryBody& body) {
    using Kind = Refusal::Kind;
    const int m = counts.patches, n = counts.groups;
    const auto mm = static_cast<std::size_t>(m), nn = static_cast<std::size_t>(n);
    if ((m == 0) != (n == 0))
        return refusal(Kind::patch_index,
                       m == 0 ? "groups without patches" : "patches without groups");

    // Every list position must name a record, each record once; otherwise rows, sorting and
    // sending would read outside the arrays or show one patch twice.
    if (!body.patch_index.empty()) {
        std::int16_t* index = body.patch_index.data();
        to_native(index + 1, mm);
        if (!is_record_order(index + 1, mm, 1)) {
            // A byte a record rather than a bit: marks of records next to each other would
            // otherwise wait for one another.
            std::vector<std::uint8_t> seen(mm + 1, 0);
            for (std::size_t i = 1; i <= mm; ++i) {
                const int r = index[i];
                if (r < 1 || r > m || seen[static_cast<std::size_t>(r)] != 0)
                    return refusal(Kind::patch_index,
                                   "patch index word " + std::to_string(i) + " is " +
                                       std::to_string(r) +
                                       (r >= 1 && r <= m ? ", a record already listed"
                                                         : ", outside 1-" + std::to_string(m)));
                seen[static_cast<std::size_t>(r)] = 1;
            }
        }
    }

    body.group_start.assign(nn + 2, 0);
    for (std::size_t g = 1; g <= nn + 1; ++g)
        body.group_start[g] = static_cast<std::uint16_t>(word_at(starts, 2 * (g - 1)));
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
    return std::nullopt;
}

// Room for the patch index in body.patch_index[1..M], where the file's words are read to.
std::uint8_t* index_words(const Counts& counts, LibraryBody& body) {
    body.patch_index.assign(static_cast<std::size_t>(counts.patches) + 1, 0);
    return reinterpret_cast<std::uint8_t*>(body.patch_index.data() + 1);
}

std::string text_of(std::span<const std::uint8_t> b, std::size_t from, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(b.data() + from), count);
}

// The group names and the title (6N + 80 bytes, after the column block).
void read_names(const Counts& counts, std::span<const std::uint8_t> b, LibraryBody& body) {
    const auto nn = static_cast<std::size_t>(counts.groups);
    std::size_t at = 0;
    body.group_names.assign(nn + 1, std::string());
    for (std::size_t g = 1; g <= nn; ++g, at += group_name_width)
        body.group_names[g] = text_of(b, at, group_name_width);
    body.title = text_of(b, at, title_width);
}

// The four parts of what follows the records: the patch index, the group starts, the column
// block, the names and the title.
struct BodyParts {
    std::size_t index_bytes, start_bytes, column_bytes, name_bytes;
    explicit BodyParts(const Counts& c) {
        const LibraryLayout l{c.patches, c.groups};
        index_bytes = static_cast<std::size_t>(l.group_starts() - l.patch_index());
        start_bytes = static_cast<std::size_t>(l.column_block() - l.group_starts());
        column_bytes = static_cast<std::size_t>(l.group_names() - l.column_block());
        name_bytes = static_cast<std::size_t>(l.counts() - l.group_names());
    }
};

} // namespace

std::string_view Columns::name(int r) const {
    return block.substr(static_cast<std::size_t>(r - 1) * name_width, name_width);
}

std::uint8_t Columns::byte(int column, int r) const {
    const auto at = column_offsets(m)[static_cast<std::size_t>(column)] + r - 1;
    return static_cast<std::uint8_t>(block[static_cast<std::size_t>(at)]);
}

std::string_view Columns::comment(int r) const {
    const auto at = static_cast<std::size_t>(column_offsets(m)[6]);
    return block.substr(at + static_cast<std::size_t>(r - 1) * comment_width, comment_width);
}

void read_columns(std::string_view block, int m, int r, StoredPatch& p) {
    const Columns c{block, m};
    p.name = std::string(c.name(r));
    p.att = c.byte(1, r);
    p.sus = c.byte(2, r);
    p.tun = c.byte(3, r);
    p.primary = c.byte(4, r);
    p.secondary = c.byte(5, r);
    p.comment = std::string(c.comment(r));
}

bool HeldLibrary::read(std::int64_t at, std::uint8_t* into, std::size_t n) const {
    if (at < 0 || static_cast<std::size_t>(at) > bytes_.size() ||
        n > bytes_.size() - static_cast<std::size_t>(at))
        return false;
    std::copy_n(bytes_.begin() + at, n, into);
    return true;
}

std::optional<Refusal> read_library(const LibrarySource& source, Counts& counts, LibraryBody& body,
                                    ListParts list) {
    const std::int64_t length = source.length();
    const auto unreadable = [] { return refusal(Refusal::Kind::unreadable, "it cannot be read"); };
    if (length < 0) return unreadable();
    // The first byte and the counts tell a SysEx file and a wrong length before anything larger
    // is read; a matching length bounds what follows.
    std::uint8_t first = 0;
    std::array<std::uint8_t, count_bytes> last{};
    const auto last_n = static_cast<std::size_t>(std::min<std::int64_t>(length, count_bytes));
    if ((length > 0 && !source.read(0, &first, 1)) ||
        !source.read(length - static_cast<std::int64_t>(last_n), last.data(), last_n))
        return unreadable();
    if (auto r = read_counts(length, first, std::span(last).first(last_n), counts)) return r;

    // Each part straight into its own buffer: a large library's column block is a megabyte,
    // and every extra copy of it a noticeable part of a start.
    const LibraryLayout layout{counts.patches, counts.groups};
    const BodyParts parts(counts);
    bool index_in_order = false;
    if (list == ListParts::later && counts.patches > 0 && counts.groups > 0) {
        const auto in_order = index_in_record_order(source, layout.patch_index(),
                                                    static_cast<std::size_t>(counts.patches));
        if (!in_order) return unreadable();
        index_in_order = *in_order;
    }
    if (index_in_order)
        body.patch_index.clear();
    else if (!source.read(layout.patch_index(), index_words(counts, body), parts.index_bytes))
        return unreadable();
    std::vector<std::uint8_t> part(std::max(parts.start_bytes, parts.name_bytes));
    if (!source.read(layout.group_starts(), part.data(), parts.start_bytes)) return unreadable();
    if (auto r = check_index(counts, std::span(part).first(parts.start_bytes), body)) return r;
    if (!source.read(layout.group_names(), part.data(), parts.name_bytes)) return unreadable();
    read_names(counts, std::span(part).first(parts.name_bytes), body);
    if (list == ListParts::read) {
        body.column_block.assign(parts.column_bytes, '\0');
        if (!source.read(layout.column_block(),
                         reinterpret_cast<std::uint8_t*>(body.column_block.data()),
                         parts.column_bytes))
            return unreadable();
    }
    return check_group_count(counts);
}

PatchRecord record_of(std::span<const std::uint8_t> bytes, int r) {
    PatchRecord out{};
    std::copy_n(bytes.begin() + LibraryLayout::record(r), patch_record_size, out.begin());
    return out;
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
