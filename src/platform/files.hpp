// Read-only file services. Nothing in the program creates or writes a file through these:
// every open is O_RDONLY, so a library or the program file can never be changed.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// True when `path` exists and can be opened for reading (opened and closed at once).
bool can_open_for_reading(const std::string& path);

class ReadOnlyFile {
  public:
    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ReadOnlyFile(ReadOnlyFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    ReadOnlyFile& operator=(ReadOnlyFile&& o) noexcept;
    ~ReadOnlyFile();

    bool open(const std::string& path);
    // Opens `path` only when it is a regular file. The open does not wait (a named pipe would
    // wait for a writer) and the type is read from the descriptor, so nothing swapped in
    // between a test and the open can be taken for the file.
    bool open_regular(const std::string& path);
    void close();
    bool is_open() const { return fd_ >= 0; }
    // Length in bytes, or -1 when it cannot be told.
    std::int64_t length() const;
    // Reads exactly n bytes at offset into buf; false on any failure or a short read.
    bool read_at(std::int64_t offset, void* buf, std::size_t n) const;

  private:
    int fd_ = -1;
};

} // namespace platform
