// Helpers for tests that send patches: a library file on disk with chosen records, loaded into
// a Library as the loader would leave it, and the status field of the screen.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "platform/screen.hpp"

namespace testing_support {

constexpr std::size_t record_size = library::patch_record_size;

// A library file of the given records on disk, opened the way the loader leaves it: list
// position p shows record order[p - 1].
class LibraryFile {
  public:
    LibraryFile(const std::vector<std::vector<std::uint8_t>>& records, std::vector<int> order) {
        char name[] = "/tmp/corvane-midi-XXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        for (const std::vector<std::uint8_t>& r : records)
            EXPECT_EQ(write(fd, r.data(), r.size()), ssize_t(r.size()));
        close(fd);
        order_ = std::move(order);
        count_ = static_cast<int>(records.size());
    }
    ~LibraryFile() { std::remove(path_.c_str()); }

    // Changes record r (1-based) on disk behind the program's back.
    void rewrite(int r, const std::vector<std::uint8_t>& bytes) const {
        FILE* f = std::fopen(path_.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, static_cast<long>(r - 1) * static_cast<long>(record_size), SEEK_SET);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }

    void load_into(library::Library& lib) const {
        lib.patch_count = count_;
        lib.patch_index.assign(1, 0);
        for (int r : order_) lib.patch_index.push_back(static_cast<std::int16_t>(r));
        lib.sent_slot.assign(static_cast<std::size_t>(count_) + 1, 0);
        ASSERT_TRUE(lib.file.open(path_));
    }

  private:
    std::string path_;
    std::vector<int> order_;
    int count_ = 0;
};

// The status field: row 25, columns 70 to 80.
inline std::string status_text(const platform::Screen& s) {
    std::string t;
    for (int c = 70; c <= 80; ++c) t += static_cast<char>(s.cells[24][c - 1].ch);
    return t;
}
inline std::uint8_t status_attr(const platform::Screen& s) {
    return s.cells[24][69].attr;
}

} // namespace testing_support
