/*
 * Wraps POSIX descriptors: an object holds at most one, with -1 for none, and length, identity and
 * reads ask that descriptor, not the path. Both opens first close what was held, so a failed open
 * leaves the object closed. An identity() kept from earlier is what changed_since compares with.
 * write_new_file shares no state with the class.
 */
#include "platform/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    close();
}

bool ReadOnlyFile::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    return fd_ >= 0;
}

bool ReadOnlyFile::open_regular(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK was needed only for the open; it is cleared once the type is known, leaving the
    // other flags alone.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void ReadOnlyFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::int64_t ReadOnlyFile::length() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

std::optional<FileIdentity> ReadOnlyFile::identity() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified_ns = ns(st.st_mtim);
    id.changed_ns = ns(st.st_ctim);
    return id;
}

bool changed_since(const ReadOnlyFile& file, const FileIdentity& then) {
    // An empty optional never equals a value, so a failed fstat counts as changed.
    return file.identity() != then;
}

bool ReadOnlyFile::read_at(std::int64_t offset, void* buf, std::size_t n) const {
    if (fd_ < 0 || offset < 0) return false;
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t got = ::pread(fd_, p, n, offset);
        if (got < 0 && errno == EINTR) continue;
        // Zero is end of file: 10 bytes asked at offset 95 of a 100-byte file give 5, then 0, so
        // the result is false with buf partly filled.
        if (got <= 0) return false;
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

std::optional<std::string> write_new_file(const std::string& path,
                                          std::span<const std::uint8_t> bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    // Returns before the unlink below, so a file that already had the name stays.
    if (fd < 0) return std::strerror(errno);
    int failed = 0;
    // A short write goes on from done: 3 of 10 bytes written leaves 7 for the next pass.
    for (std::size_t done = 0; done < bytes.size() && !failed;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            failed = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    // A rescue is worth nothing in the page cache of a machine that is switched off next.
    if (!failed && ::fsync(fd) != 0) failed = errno;
    // Closes even after a failure, but keeps the first error.
    if (::close(fd) != 0 && !failed && errno != EINTR) failed = errno;
    if (!failed) return std::nullopt;
    ::unlink(path.c_str());
    return std::strerror(failed);
}

} // namespace platform
