// The `fd` back end over a pty this test holds both ends of: the slave starts in the cooked
// mode a fresh tty has, so everything that reaches the other end unchanged is the port's doing.
#include "midi/fd_port.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "midi/mpu.hpp"
#include "platform/exits.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto patience = std::chrono::seconds(10);

struct Pty {
    Pty() {
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        path = name;
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void put(const Bytes& b) const {
        ASSERT_EQ(write(master, b.data(), b.size()), ssize_t(b.size()));
    }
    Bytes take(std::size_t n) const {
        Bytes out;
        const auto deadline = Clock::now() + patience;
        while (out.size() < n && Clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            std::uint8_t buf[512];
            ssize_t got = read(master, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // Waits until n bytes are waiting at the slave end, without taking them.
    bool waiting_at_slave(int n) const {
        const auto deadline = Clock::now() + patience;
        for (int have = 0; Clock::now() < deadline;) {
            if (ioctl(slave, FIONREAD, &have) == 0 && have >= n) return true;
            pollfd p{slave, POLLIN, 0};
            poll(&p, 1, 10);
        }
        return false;
    }
    int master = -1, slave = -1;
    std::string path;
};

const Bytes tty_special = {0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x03, 0x1C, 0x04, 0x1A, 0xFF};

// A K1 answers once the bytes written have crossed the wire; what comes sooner is not its answer.
void wait_for_the_wire(midi::FdPort& port) {
    while (Clock::now() < port.wire_free) poll(nullptr, 0, 1);
}

TEST(FdPort, RawModeLetsEveryByteThroughBothWays) {
    Pty pty;
    midi::FdPort port(pty.path, 31250);
    midi::mpu_enter_uart(port);
    ASSERT_TRUE(port.is_open());

    termios t{};
    ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CSIZE, unsigned(CS8));

    midi::mpu_write(port, tty_special);
    EXPECT_EQ(pty.take(tty_special.size()), tty_special);

    Bytes reply = tty_special;
    reply.push_back(0xF7);
    wait_for_the_wire(port);
    pty.put(reply);
    EXPECT_EQ(midi::mpu_read_reply(port), reply);
}

TEST(FdPort, InputBeforeAWriteOrACommandIsStale) {
    Pty pty;
    midi::FdPort port(pty.path, 31250);
    midi::mpu_enter_uart(port);

    pty.put({0x90, 0x3C, 0x40});
    ASSERT_TRUE(pty.waiting_at_slave(3));
    midi::mpu_write(port, Bytes{0xC0, 0x05});
    EXPECT_EQ(pty.take(2), (Bytes{0xC0, 0x05}));
    wait_for_the_wire(port);
    pty.put({0xF0, 0xF7});
    EXPECT_EQ(midi::mpu_read_reply(port), (Bytes{0xF0, 0xF7}));

    // Between sends the port is in command state: what arrives then is thrown away too.
    midi::mpu_reset(port);
    pty.put({0xF0, 0x40, 0x00, 0x40, 0xF7});
    ASSERT_TRUE(pty.waiting_at_slave(5));
    midi::mpu_enter_uart(port);
    EXPECT_TRUE(midi::mpu_read_reply(port).empty());
}

TEST(FdPort, PathThatIsNoPortIsNotAcknowledgedAndNeverWritten) {
    char file[] = "/tmp/corvane-not-a-port-XXXXXX";
    const int fd = mkstemp(file);
    ASSERT_EQ(write(fd, "K1", 2), 2);
    close(fd);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"/nonexistent/midi", "/nonexistent/midi: No such file or directory"},
        {"/tmp", "/tmp: not a MIDI port"},
        {file, std::string(file) + ": not a MIDI port"},
        // Character devices, but ones that swallow the dump or answer it without end.
        {"/dev/null", "/dev/null: not a MIDI port"},
        {"/dev/zero", "/dev/zero: not a MIDI port"},
        {"/dev/full", "/dev/full: not a MIDI port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        midi::FdPort port(c.path, 31250);
        EXPECT_FALSE(midi::mpu_command(port, midi::mpu_cmd_reset));
        EXPECT_EQ(port.failure_reason(), c.reason);
    }
    struct stat st {};
    ASSERT_EQ(stat(file, &st), 0);
    EXPECT_EQ(st.st_size, 2);
    unlink(file);
}

} // namespace
