// The library file format: its sizes and layout, the reasons a file is refused, the one reader
// (read_library) and writer of its bytes, its records and its display columns. Pure: no files,
// no state; callers bring the bytes, or a source to read them from. Uses nothing above platform;
// the loader, the library tool and the tests' fixtures all use it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// A record is the 87 data bytes of one K1 single patch, exactly as the K1 sends them.
constexpr int patch_record_size = 87;
using PatchRecord = std::array<std::uint8_t, patch_record_size>;
constexpr int max_patches = 32767; // the counts are signed 16-bit words
// The list window needs at least 3 rows, which 187 groups (17 rows of names) still leave.
constexpr int max_groups = 187;
constexpr int name_width = 10, comment_width = 12, group_name_width = 6, title_width = 80;
// Widths of the seven display columns: name, Att, Sus, Tun, primary, secondary, comment.
constexpr std::array<int, 7> column_width = {name_width, 1, 1, 1, 1, 1, comment_width};
constexpr int column_bytes = 27; // per patch, all seven columns
// The two counts close the file: group count N, then patch count M.
constexpr int count_bytes = 4;

// MIDI System Exclusive framing. A SysEx dump is the wrong file most likely to be given, and is
// told apart by it; no library can end in F7, as its last byte is the high byte of a patch count
// of at most 32,767.
constexpr std::uint8_t sysex_start = 0xF0;
constexpr std::uint8_t sysex_end = 0xF7;

// The length of a library of m patches in n groups: per patch its record (87), index word (2),
// name, five column bytes and comment (27); per group its start word and name (8); then the
// closing start word, the title and the two counts (86). 64 bits: with counts of up to +-32,768
// no product can overflow.
constexpr std::int64_t library_bytes(std::int64_t m, std::int64_t n) {
    return 116 * m + 8 * n + 86;
}
// No file worth reading is longer than the largest library: the SysEx of 32,767 single dumps
// is shorter (97 bytes a patch).
constexpr std::int64_t max_library_bytes = library_bytes(max_patches, max_groups);

// Where each section of a library of m patches in n groups starts: the records, the patch
// index (a word a list position), the group starts (N + 1 words), the column block (each column
// for all patches in turn), the group names, the title and the counts.
struct LibraryLayout {
    std::int64_t m, n;
    constexpr std::int64_t patch_index() const { return patch_record_size * m; }
    constexpr std::int64_t group_starts() const { return 89 * m; }
    constexpr std::int64_t column_block() const { return 89 * m + 2 * n + 2; }
    constexpr std::int64_t group_names() const { return 116 * m + 2 * n + 2; }
    constexpr std::int64_t title() const { return 116 * m + 8 * n + 2; }
    constexpr std::int64_t counts() const { return 116 * m + 8 * n + 82; }
    constexpr std::int64_t length() const { return library_bytes(m, n); }
    // Record r, 1..M: the records open the file, in record order.
    static constexpr std::int64_t record(int r) { return std::int64_t{r - 1} * patch_record_size; }
};

// Where each display column of m patches starts inside the column block: the names (10 bytes a
// patch), Att, Sus, Tun, the primary and the secondary wave (1 byte each), the comments (12);
// entry 7 is the block's length.
constexpr std::array<std::int32_t, 8> column_offsets(std::int32_t m) {
    std::array<std::int32_t, 8> at{};
    for (std::size_t c = 0; c < 7; ++c) at[c + 1] = at[c] + column_width[c] * m;
    return at;
}

// The display columns of record r (1..M) in the column block of a library of m patches.
struct Columns {
    std::string_view block; // column_bytes * m bytes, as stored
    int m;
    std::string_view name(int r) const;
    // Column 1..5: Att, Sus, Tun, the primary and the secondary wave.
    std::uint8_t byte(int column, int r) const;
    std::string_view comment(int r) const;
};

// Why a file is not a library, the checks in the order they are made. `reason` tells the user
// what was found; callers with a shorter message of their own go by `kind`.
struct Refusal {
    enum class Kind {
        sysex,           // opens F0 and closes F7
        too_short,       // shorter than the counts
        wrong_length,    // the length does not match the counts
        negative_counts, // counts below zero that still match the length
        too_many_groups, // more than max_groups
        patch_index,     // not a permutation of 1..M (also patches without groups, or the reverse)
        group_starts,    // groups not rising from 1 to M + 1, one after another, none empty
        unreadable,      // the bytes could not be read from where they are
    };
    Kind kind;
    std::string reason;
};

struct Counts {
    int patches = 0; // M
    int groups = 0;  // N
};

// The first check, from the length, the first byte and the last min(length, 4) bytes: a SysEx
// file, too short, a length that does not match the counts, negative counts. Only a length of
// library_bytes(M, N) with both counts from 0 up passes, so the rest can be read in bounds.
std::optional<Refusal> read_counts(std::int64_t length, std::uint8_t first,
                                   std::span<const std::uint8_t> last, Counts& counts);

// A screen lays out at most max_groups groups. Kept apart from the other checks, since the
// browser makes it after the body's and the library tool before.
std::optional<Refusal> check_group_count(const Counts& counts);

// Everything after the records, as read. Arrays count from 1; element 0 holds nothing.
struct LibraryBody {
    // 0..M: list position -> record number. Left empty by ListParts::later when the file's
    // index is 1..M in order, as a library is built: the reader makes it when it needs it.
    std::vector<std::int16_t> patch_index;
    // 0..N+1: first list position of each group, read as unsigned words: a library of 32,767
    // patches ends its last group at 32,768.
    std::vector<std::int32_t> group_start;
    std::string column_block;             // 27 * M bytes, as stored; empty by ListParts::later
    std::vector<std::string> group_names; // 0..N: 6 bytes each, as stored
    std::string title;                    // 80 bytes, as stored
};

// One patch as the file stores it: its K1 record and its display columns.
struct StoredPatch {
    PatchRecord data{};
    std::string name;                                                     // name_width bytes
    std::uint8_t att = 0, sus = 0, tun = 128, primary = 0, secondary = 0; // column bytes
    std::string comment;                                                  // comment_width bytes
};

// The columns of record r (1..M) out of a column block of m patches.
void read_columns(std::string_view column_block, int m, int r, StoredPatch& patch);

// Where the bytes of a library are read from: all of them held in memory (HeldLibrary), or the
// file the browser keeps open, whose records read_library leaves where they are.
class LibrarySource {
  public:
    virtual ~LibrarySource() = default;
    // Its length in bytes, or -1 when it cannot be told.
    virtual std::int64_t length() const = 0;
    // Exactly n bytes at `at` into `into`; false when they cannot be read.
    virtual bool read(std::int64_t at, std::uint8_t* into, std::size_t n) const = 0;
};
class HeldLibrary : public LibrarySource {
  public:
    explicit HeldLibrary(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::int64_t length() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool read(std::int64_t at, std::uint8_t* into, std::size_t n) const override;

  private:
    std::span<const std::uint8_t> bytes_;
};

// Whether read_library reads the whole list of patches, or leaves what a start that shows no
// patch has no use for to a reader that takes it when it is first needed: the column block,
// in which nothing is checked, stays in the source, and a patch index found to be 1..M in order
// (checked a piece at a time) is not kept. With 32,767 patches they are most of what a start
// would read and hold.
enum class ListParts { read, later };

// The one read of a library, its checks in their one order: the counts (read_counts); the body
// after the records: patches and groups both or neither, the patch index a permutation of 1..M,
// groups non-empty and consecutive from 1 to M + 1; then the number of groups a screen can show
// (check_group_count). Nothing or the first refusal; counts and body are filled as far as read.
std::optional<Refusal> read_library(const LibrarySource& source, Counts& counts, LibraryBody& body,
                                    ListParts parts = ListParts::read);

// Record r (1..M) of a library held in `bytes` (one read_library passed).
PatchRecord record_of(std::span<const std::uint8_t> bytes, int r);

struct StoredGroup {
    std::string name;
    int patch_count = 0;
};

// What a library file is made of. Texts are blank-padded or cut to their widths.
struct LibraryContents {
    std::vector<StoredPatch> records;      // record 1 first
    std::vector<std::int16_t> patch_index; // list position 1 first, written as it stands
    std::vector<StoredGroup> groups;       // in list order; their starts follow from the counts
    std::string title;
};

// The bytes of the library. The caller keeps to the limits (a broken patch index is a test's
// choice and is written as given).
std::vector<std::uint8_t> compose_library(const LibraryContents& contents);

// Blank-pads or cuts `text` to `width` bytes.
std::string fit(std::string text, std::size_t width);
// The text without its trailing blanks (character 32 only), as a stored text is shown.
std::string right_trim(std::string_view text);

} // namespace library
