// The library file format: its sizes and layout, the reasons a file is refused, and the one
// reader and writer of its bytes. Pure: no files, no state; callers bring the bytes.
// Uses nothing above platform; the loader, the library tool and the tests' fixtures all use it.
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

} // namespace library
