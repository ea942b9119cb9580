// Kept apart from everything else: the kernel's termios2 (any baud rate, such as MIDI's 31,250)
// cannot share a file with the C library's <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "midi/tty_raw.hpp"

namespace midi {

int tty_make_raw(int fd, int baud) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) < 0) return errno;
    // MIDI is 8-bit data with no meaning in any byte: CR, LF, XON, XOFF and the interrupt,
    // quit and erase characters must all pass through untouched in both directions.
    t.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) < 0) return errno;
    return 0;
}

} // namespace midi
