#include <algorithm>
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

// The library file the browser keeps open, as the reader's source. Its length is told once: the
// loader and the reader both ask for it.
class OpenFile : public LibrarySource {
  public:
    explicit OpenFile(const platform::ReadOnlyFile& f) : file_(f), length_(f.length()) {}
    std::int64_t length() const override { return length_; }
    bool read(std::int64_t at, std::uint8_t* into, std::size_t n) const override {
        return file_.read_at(at, into, n);
    }

  private:
    const platform::ReadOnlyFile& file_;
    std::int64_t length_;
};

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
    loaded.identity = loaded.file.identity();
    // The file's records stay in it until a patch is sent: only the rest is read now.
    const OpenFile source{loaded.file};
    if (source.length() < count_bytes) platform::general_error();
    Counts counts;
    LibraryBody body;
    if (auto r = read_library(source, counts, body, ListParts::later)) {
        switch (r->kind) {
        case Refusal::Kind::sysex:
            refuse(file_name, sysex_file);
        case Refusal::Kind::too_many_groups:
            refuse(file_name, " -- too many groups for the screen (at most " +
                                  std::to_string(max_groups) + ")");
        // A file that matched its length and then could not be read, and counts below zero
        // that match a length, are no refusal of a library the user can act on.
        case Refusal::Kind::unreadable:
        case Refusal::Kind::negative_counts:
        case Refusal::Kind::too_short:
            platform::general_error();
        default:
            refuse(file_name, not_valid);
        }
    }

    const int mi = counts.patches, ni = counts.groups;
    loaded.patch_count = mi;
    loaded.group_count = ni;
    loaded.patch_index = std::move(body.patch_index);
    loaded.group_start = std::move(body.group_start);
    loaded.group_names = std::move(body.group_names);
    loaded.library_title = right_trim(body.title);
    loaded.group_needs_sort.assign(static_cast<std::size_t>(ni) + 1, false);
    loaded.column_offset = column_offsets(mi);
    loaded.order_column = lib.order_column;
    lib = std::move(loaded);
}

bool read_record(const Library& lib, int r, PatchRecord& data) {
    return lib.file.read_at(LibraryLayout::record(r), data.data(), data.size());
}

namespace {

std::size_t column_block_length(const Library& lib) {
    return static_cast<std::size_t>(column_offsets(std::max(lib.patch_count, 0))[7]);
}

} // namespace

bool list_held(const Library& lib) {
    const auto m1 = static_cast<std::size_t>(std::max(lib.patch_count, 0)) + 1;
    return lib.column_block.size() == column_block_length(lib) && lib.patch_index.size() == m1;
}

bool read_list(Library& lib) {
    if (lib.column_block.size() != column_block_length(lib)) {
        // Only the file that was checked at loading: another one's columns would not match its
        // patch index.
        if (changed_on_disk(lib)) return false;
        const LibraryLayout layout{lib.patch_count, lib.group_count};
        std::string block(column_block_length(lib), '\0');
        // Asked again after the read, so that a change made while it ran is seen too.
        if (!lib.file.read_at(layout.column_block(), block.data(), block.size()) ||
            changed_on_disk(lib))
            return false;
        lib.column_block = std::move(block);
    }
    const auto m = static_cast<std::size_t>(std::max(lib.patch_count, 0));
    // Not kept at loading, where the file's index was found to list the records in order.
    if (lib.patch_index.size() != m + 1) {
        lib.patch_index.resize(m + 1);
        for (std::size_t i = 0; i <= m; ++i) lib.patch_index[i] = static_cast<std::int16_t>(i);
    }
    // Made once, so the marks survive every return to the title screen.
    if (lib.sent_slot.size() != m + 1) lib.sent_slot.assign(m + 1, 0);
    return true;
}

bool changed_on_disk(const Library& lib) {
    return lib.identity && platform::changed_since(lib.file, *lib.identity);
}

} // namespace library
