#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "library/load_failure.hpp"
#include "platform/exits.hpp"

namespace library {

namespace {

[[noreturn]] void refuse(const std::string& file_name, const std::string& why) {
    throw LoadFailure{LoadFailure::Kind::invalid_library, file_name + why};
}

constexpr const char* not_valid = " -- data file contents not valid for Corvane";
constexpr const char* sysex_file =
    " -- a SysEx file, not a Corvane library: corvane-lib build makes one from K1 dumps";

} // namespace

void load_library(Library& lib, std::string& file_name) {
    if (file_name.empty()) file_name = "Public.K1";
    // A point anywhere counts, also one in a folder name ("../dir/mylib" is opened as it stands).
    if (file_name.find('.') == std::string::npos) file_name += ".K1";

    // Only a regular file can be a library: a named pipe would wait for a writer, and a device
    // has no length to test.
    Library loaded;
    if (!loaded.file.open_regular(file_name))
        throw LoadFailure{LoadFailure::Kind::missing_file, file_name};
    const std::int64_t length = loaded.file.length();
    if (length < count_bytes) platform::general_error();

    // The first byte and the counts tell a SysEx file and a wrong length before anything larger
    // is read; a matching length bounds what follows.
    std::uint8_t first = 0;
    std::array<std::uint8_t, count_bytes> last{};
    if (!loaded.file.read_at(0, &first, 1) ||
        !loaded.file.read_at(length - count_bytes, last.data(), last.size()))
        platform::general_error();
    Counts counts;
    if (auto r = read_counts(length, first, last, counts)) {
        if (r->kind == Refusal::Kind::sysex) refuse(file_name, sysex_file);
        if (r->kind == Refusal::Kind::negative_counts) platform::general_error();
        refuse(file_name, not_valid);
    }

    // Everything after the patch records is read at once, in file order; the records stay in
    // the file until a patch is sent.
    const std::int64_t tail_at = LibraryLayout{counts.patches, counts.groups}.patch_index();
    const auto tail_size = static_cast<std::size_t>(length - tail_at);
    // Not cleared first: the read fills every byte, and clearing a megabyte is a tenth of a
    // large library's start-up.
    const std::unique_ptr<std::uint8_t[]> tail(new std::uint8_t[tail_size]);
    if (!loaded.file.read_at(tail_at, tail.get(), tail_size)) platform::general_error();
    LibraryBody body;
    if (read_body(counts, std::span<const std::uint8_t>(tail.get(), tail_size), body))
        refuse(file_name, not_valid);
    if (check_group_count(counts))
        refuse(file_name,
               " -- too many groups for the screen (at most " + std::to_string(max_groups) + ")");

    const int mi = counts.patches, ni = counts.groups;
    loaded.patch_count = mi;
    loaded.group_count = ni;
    loaded.patch_index = std::move(body.patch_index);
    loaded.group_start = std::move(body.group_start);
    loaded.column_block = std::move(body.column_block);
    loaded.group_names = std::move(body.group_names);
    loaded.library_title = right_trim(body.title);
    loaded.group_needs_sort.assign(static_cast<std::size_t>(ni) + 1, false);
    std::int32_t offset = 0;
    for (int c = 0; c < 7; ++c) {
        loaded.column_offset[static_cast<std::size_t>(c)] = offset;
        offset += column_width[static_cast<std::size_t>(c)] * mi;
    }
    loaded.column_offset[7] = offset;

    loaded.sent_slot.assign(static_cast<std::size_t>(mi) + 1, 0);
    loaded.order_column = lib.order_column;
    lib = std::move(loaded);
}

} // namespace library
