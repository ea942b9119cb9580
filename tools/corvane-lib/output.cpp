#include "output.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exit_signal.hpp"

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

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

std::string not_regular(const std::string& path, mode_t mode) {
    return path + " is " + kind_of(mode) + ", not a regular file";
}

// The refusal of an output from what lstat says of it; empty when it may be written.
std::string problem_of_existing(const std::string& path, const struct stat& st, bool force) {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return not_regular(path, st.st_mode) + " (corvane-lib writes only regular files)";
    if (!force) return path + " exists (use --force to replace it)";
    return {};
}

void split(const std::string& path, std::string& dir, std::string& base) {
    dir = ".", base = path;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

std::string real_or_same(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// The folder entry `path` names, with its folder spelled canonically, and the entries of every
// symbolic link it leads through.
std::set<std::string> entries_of(std::string path) {
    std::set<std::string> out;
    for (int hops = 0; hops < 40; ++hops) {
        std::string dir, base;
        split(path, dir, base);
        const std::string entry = base.empty() || base == "." || base == ".."
                                      ? real_or_same(path)
                                      : real_or_same(dir) + "/" + base;
        if (!out.insert(entry).second) break;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        std::string t(target, static_cast<std::size_t>(n));
        std::string edir, ebase;
        split(entry, edir, ebase);
        path = t[0] == '/' ? t : edir + "/" + t;
    }
    return out;
}

} // namespace

std::string output_problem(const std::string& path, bool force) {
    if (path == "-")
        return ::isatty(STDOUT_FILENO) ? "will not write binary data to a terminal" : "";
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    return problem_of_existing(path, st, force);
}

bool output_exists(const std::string& path) {
    struct stat st;
    return path != "-" && ::lstat(path.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == "-" || b == "-") return false;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
        sa.st_ino == sb.st_ino)
        return true;
    if (::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
        sa.st_ino == sb.st_ino)
        return true;
    const std::set<std::string> ea = entries_of(a);
    for (const std::string& e : entries_of(b))
        if (ea.count(e)) return true;
    return false;
}

std::string output_among_inputs(const std::string& out, const std::vector<std::string>& inputs) {
    for (const std::string& in : inputs)
        if (same_file(out, in))
            return (out == in ? out + " is both the output and an input"
                              : "the output " + out + " and the input " + in + " are one file") +
                   "; the output needs a name of its own";
    return {};
}

std::string write_output(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         bool force) {
    if (path == "-") {
        if (::isatty(STDOUT_FILENO)) return "will not write binary data to a terminal";
        if (!write_all(STDOUT_FILENO, bytes)) return errno_text("standard output");
        return {};
    }
    if (std::string why = output_problem(path, force); !why.empty()) return why;
    std::string dir, base;
    split(path, dir, base);
    // A name of fixed length: the output's own name may be as long as a name can be.
    std::string tmp = (dir == "/" ? "" : dir) + "/.corvane-lib-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return errno_text("cannot create a file in " + dir);
    // mkstemp makes the file private; a library is an ordinary file, readable as the umask says.
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    std::string why = ok ? "" : errno_text("cannot write " + path);
    if (::close(fd) != 0 && ok) ok = false, why = errno_text("cannot write " + path);
    if (ok) {
        // Looked at again just before the rename: a device or pipe put there while the file
        // was being written must not be replaced either. A tool told to end meanwhile leaves
        // no file, rather than one its user may not know about.
        struct stat st;
        if (platform::pending_exit_signal())
            why = "interrupted";
        else if (::lstat(path.c_str(), &st) == 0)
            why = problem_of_existing(path, st, force);
        if (!why.empty()) {
            ok = false;
        } else if (force) {
            if (::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
        } else if (::link(tmp.c_str(), path.c_str()) != 0) {
            // A hard link never replaces a file that appeared meanwhile. FAT on a memory stick
            // and many network shares have none; there the no-replace rename does the same.
            const bool no_links = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS;
            ok = no_links &&
                 ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
        }
        if (!ok && why.empty()) why = errno_text("cannot create " + path);
    }
    if (!ok || !force) ::unlink(tmp.c_str());
    return why;
}

std::string read_input(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const std::int64_t limit = max_input_bytes;
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? "standard input" : path;
    // Without O_NONBLOCK, opening a named pipe would wait for a writer before fstat could tell
    // what it is; the flag is taken off again once the file is known to be a regular one.
    int fd = from_stdin ? STDIN_FILENO
                        : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno_text(name);
    auto done = [&](std::string why) {
        if (!from_stdin) ::close(fd);
        return why;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return done(errno_text(name));
    if (!from_stdin && !S_ISREG(st.st_mode)) return done(not_regular(path, st.st_mode));
    // size < 0: not known, only that it passed the limit.
    auto too_long = [&](std::int64_t size) {
        return name + ": " +
               (size < 0 ? "more than " + std::to_string(limit) : std::to_string(size)) +
               " bytes; no file corvane-lib reads can be longer than the largest library, " +
               std::to_string(limit) + " bytes";
    };
    if (S_ISREG(st.st_mode) && st.st_size > limit) return done(too_long(st.st_size));
    if (!from_stdin) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return done(errno_text(name));
    }
    bytes.clear();
    if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done(errno_text(name));
        if (n == 0) break;
        // A pipe, or a file still growing, is cut off at the limit rather than held whole.
        if (static_cast<std::int64_t>(bytes.size()) + n > limit) {
            bytes.clear();
            return done(too_long(-1));
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return done({});
}

} // namespace corvlib
