// Read-only file services. Every open here is O_RDONLY, so a library or the program file can
// never be changed. The one file the program may ever write is a new one, made by
// write_new_file: created exclusively, so no existing file is opened, followed or replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

// What an open file is at one moment, enough to tell that it was written since. The change time
// is there because the user cannot set it: a copy that keeps the size and the modification time
// (cp -p, rsync -t) still moves it. Nanoseconds, so a change within the same second shows.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0; // since the epoch
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};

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
    // The open file's identity now; nothing when it cannot be told.
    std::optional<FileIdentity> identity() const;

  private:
    int fd_ = -1;
};

// True when the open file is no longer what it was at `then`, or can no longer be told. A file
// renamed over its name counts too: the open file, its last name gone, has a new change time.
bool changed_since(const ReadOnlyFile& file, const FileIdentity& then);

// Creates `path` as a new file holding exactly `bytes`, flushed to the disk: it fails when
// anything (a file, a link, a folder) already has the name. A failure after the creation
// removes what was made, so no part of the file is left. Returns nothing once the file is
// whole, otherwise why not (the system's words).
std::optional<std::string> write_new_file(const std::string& path,
                                          std::span<const std::uint8_t> bytes);

} // namespace platform
