// Puts a tty into raw 8-bit mode at any baud rate. Returns 0, or the errno of the failure.
#pragma once

namespace midi {

int tty_make_raw(int fd, int baud);

} // namespace midi
