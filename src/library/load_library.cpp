#include <cstdint>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "platform/exits.hpp"

namespace library {

namespace {

std::int16_t word_at(const std::string& bytes, std::size_t at) {
    auto lo = static_cast<std::uint8_t>(bytes[at]);
    auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

[[noreturn]] void refuse(const std::string& file_name, const char* why) {
    throw platform::ProgramExit{platform::ProgramExit::Kind::invalid_library, file_name + why};
}

constexpr const char* not_valid = " -- data file contents not valid for Corvane";
constexpr const char* sysex_file =
    " -- a SysEx file, not a Corvane library: corvane-lib build makes one from K1 dumps";

// Every list position must name a record, each record once; otherwise rows, sorting and sending
// would read outside the arrays or show one patch twice.
bool is_permutation_of_records(const std::vector<std::int16_t>& index, int m) {
    std::vector<bool> seen(static_cast<std::size_t>(m) + 1, false);
    for (int i = 1; i <= m; ++i) {
        const int r = index[static_cast<std::size_t>(i)];
        if (r < 1 || r > m || seen[static_cast<std::size_t>(r)]) return false;
        seen[static_cast<std::size_t>(r)] = true;
    }
    return true;
}

// Group starts are read as unsigned words (M + 1 may be 32,768); any other value past M + 1
// fails like a negative one would. Groups run from position 1 to M, one after another, none empty:
// the list drawing counts on every group having a first patch.
bool is_sound_grouping(const std::vector<std::int32_t>& start, int m, int n) {
    if (start[1] != 1 || start[static_cast<std::size_t>(n) + 1] != m + 1) return false;
    for (int g = 1; g <= n; ++g)
        if (start[static_cast<std::size_t>(g) + 1] <= start[static_cast<std::size_t>(g)])
            return false;
    return true;
}

} // namespace

void load_library(Library& lib, std::string& file_name) {
    if (file_name.empty()) file_name = "Public.K1";
    // A point anywhere counts, also one in a folder name ("../dir/mylib" is opened as it stands).
    if (file_name.find('.') == std::string::npos) file_name += ".K1";

    // Only a regular file can be a library: a named pipe would wait for a writer, and a device
    // has no length to test.
    Library loaded;
    if (!loaded.file.open_regular(file_name))
        throw platform::ProgramExit{platform::ProgramExit::Kind::missing_file, file_name};
    const std::int64_t length = loaded.file.length();
    if (length < 4) platform::general_error();

    // A SysEx dump is the wrong file most likely to be given; it is told as such. No library
    // can end in F7: its last byte is the high byte of a patch count of at most 32,767.
    unsigned char first = 0, last = 0;
    if (!loaded.file.read_at(0, &first, 1) || !loaded.file.read_at(length - 1, &last, 1))
        platform::general_error();
    if (first == sysex_start && last == sysex_end) refuse(file_name, sysex_file);

    std::string counts(4, '\0');
    if (!loaded.file.read_at(length - 4, counts.data(), 4)) platform::general_error();
    const std::int64_t n = word_at(counts, 0);
    const std::int64_t m = word_at(counts, 2);
    // 64 bits: with counts of up to +-32,768 no product can overflow.
    if (length != 116 * m + 8 * n + 86) refuse(file_name, not_valid);
    // Negative counts can still match a length; nothing can be allocated for them.
    if (m < 0 || n < 0) platform::general_error();

    const int mi = static_cast<int>(m);
    const int ni = static_cast<int>(n);
    // Everything after the patch records is read at once, in file order.
    const std::int64_t tail_at = 87 * m;
    std::string tail(static_cast<std::size_t>(length - tail_at), '\0');
    if (!loaded.file.read_at(tail_at, tail.data(), tail.size())) platform::general_error();

    std::size_t at = 0;
    loaded.patch_count = mi;
    loaded.group_count = ni;
    loaded.group_names.assign(static_cast<std::size_t>(ni) + 1, std::string());
    loaded.patch_index.assign(static_cast<std::size_t>(mi) + 1, 0);
    loaded.group_needs_sort.assign(static_cast<std::size_t>(ni) + 1, 0);
    loaded.group_start.assign(static_cast<std::size_t>(ni) + 2, 0);

    std::int32_t offset = 0;
    for (int c = 0; c < 7; ++c) {
        loaded.column_offset[static_cast<std::size_t>(c)] = offset;
        offset += column_width[static_cast<std::size_t>(c)] * mi;
    }
    loaded.column_offset[7] = offset;

    for (int i = 1; i <= mi; ++i, at += 2)
        loaded.patch_index[static_cast<std::size_t>(i)] = word_at(tail, at);
    for (int g = 1; g <= ni + 1; ++g, at += 2)
        loaded.group_start[static_cast<std::size_t>(g)] =
            static_cast<std::uint16_t>(word_at(tail, at));
    loaded.column_block = tail.substr(at, static_cast<std::size_t>(27 * m));
    at += static_cast<std::size_t>(27 * m);
    for (int g = 1; g <= ni; ++g, at += 6)
        loaded.group_names[static_cast<std::size_t>(g)] = tail.substr(at, 6);
    loaded.library_title = right_trim(std::string_view(tail).substr(at, 80));

    // An empty library's lone group-start word bounds no group, so whatever it holds the list
    // simply ends at position 1.
    if (mi == 0 && ni == 0) loaded.group_start[1] = 1;
    if (!is_permutation_of_records(loaded.patch_index, mi) ||
        !is_sound_grouping(loaded.group_start, mi, ni))
        refuse(file_name, not_valid);
    if (ni > max_groups) refuse(file_name, " -- too many groups for the screen (at most 187)");

    loaded.sent_slot.assign(static_cast<std::size_t>(mi) + 1, 0);
    loaded.order_column = lib.order_column;
    lib = std::move(loaded);
}

} // namespace library
