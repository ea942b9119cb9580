#include "output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvlib {

namespace {

std::string errno_text(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool output_exists(const std::string& path) {
    struct stat st;
    return path != "-" && ::lstat(path.c_str(), &st) == 0;
}

std::string write_output(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         bool force) {
    if (path == "-") {
        if (::isatty(STDOUT_FILENO)) return "will not write binary data to a terminal";
        if (!write_all(STDOUT_FILENO, bytes)) return errno_text("standard output");
        return {};
    }
    if (!force && output_exists(path)) return path + " exists (use --force to replace it)";
    std::string dir = ".", base = path;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    std::string tmp = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errno_text("cannot create a file in " + dir);
    // mkstemp makes the file private; a library is an ordinary file, readable as the umask says.
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    std::string why = ok ? "" : errno_text("cannot write " + tmp);
    if (::close(fd) != 0 && ok) ok = false, why = errno_text("cannot write " + tmp);
    if (ok) {
        if (force) {
            if (::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
        } else if (::link(tmp.c_str(), path.c_str()) != 0) {
            // A hard link never replaces a file that appeared meanwhile. FAT on a memory stick
            // and many network shares have none; there the no-replace rename does the same.
            const bool no_links = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS;
            ok = no_links &&
                 ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
        }
        if (!ok) why = errno_text("cannot create " + path);
    }
    if (!ok || !force) ::unlink(tmp.c_str());
    return why;
}

std::string read_input(const std::string& path, std::vector<std::uint8_t>& bytes) {
    int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_text(path);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (fd != STDIN_FILENO) ::close(fd);
        return path + ": is a directory";
    }
    bytes.clear();
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string why = errno_text(path);
            if (fd != STDIN_FILENO) ::close(fd);
            return why;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    if (fd != STDIN_FILENO) ::close(fd);
    return {};
}

} // namespace corvlib
