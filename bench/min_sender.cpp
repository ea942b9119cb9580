// The yardstick of the send figure: the least a sender does. It puts the port in raw mode,
// writes each SysEx message of a file whole and reads the answer up to its F7 before the next:
// the K1's 7-byte answer to a dump, or the block a request asks for. No library, no checks
// beyond the answer's code; exit status 1 on anything but "written" or a block.
//
// Usage: min_sender PORT FILE.syx
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: min_sender PORT FILE.syx\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) return 1;
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != 0xF7) ++end;
        const std::size_t size = end + 1 - at;
        if (write(fd, bytes.data() + at, size) != static_cast<ssize_t>(size)) return 1;
        at = end + 1;
        // The K1's answer: F0 40 0n 4x 00 03 F7, with 40 for written; or a block dump,
        // F0 40 0n 21 ..., of at most 2,825 bytes.
        static unsigned char answer[4096];
        std::size_t got = 0;
        while (got == 0 || answer[got - 1] != 0xF7) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) return 1;
            const ssize_t n = read(fd, answer + got, sizeof answer - got);
            if (n <= 0) return 1;
            got += static_cast<std::size_t>(n);
            if (got == sizeof answer) return 1;
        }
        const bool written = got == 7 && answer[3] == 0x40;
        const bool block = got > 7 && answer[3] == 0x21;
        if (!written && !block) return 1;
    }
    close(fd);
    return 0;
}
