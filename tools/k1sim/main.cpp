// k1sim: a Kawai K1 on a pseudo-terminal, for Corvane's tests and demo. It prints the slave
// path, then answers on the master side what a K1 would answer on its MIDI OUT, at MIDI speed,
// with the faults the command line asks for.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "k1.hpp"
#include "platform/visible_text.hpp"

namespace {

using k1sim::Bytes;

// 31,250 baud with a start and a stop bit: one byte every 320 µs on a MIDI cable.
constexpr std::int64_t byte_time_us = 320;

// --damage-long flips a bit of the 129th byte of a SysEx message: every block dump (2,441 and
// 2,825 bytes) has one, no one-patch dump (97 or 85 bytes), request or answer does.
constexpr int damaged_byte = 128; // counted from the F0, which is byte 0

#ifndef K1SIM_VERSION
#define K1SIM_VERSION "1.0"
#endif

struct Config {
    k1sim::Settings k1;
    bool pace = true;
    // Faults of what lies between the computer and the K1: the return cable, the interface.
    bool no_return = false;
    std::optional<int> drop_after;
    bool damage_long = false;
    std::optional<int> scramble;
    std::string dump_syx;
    bool stdin_eof = false;
    bool silent = false;
    int think_ms = 0;
    int unsolicited_after_ms = 0;
    std::optional<int> cut;
    Bytes stray;
    Bytes unsolicited;
    std::vector<std::string> load;
    std::string dump_memory;
    std::string log;
};

[[noreturn]] void fail(int status, const std::string& text) {
    std::fprintf(stderr, "k1sim: %s\n", platform::visible_text(text).c_str());
    std::exit(status);
}

[[noreturn]] void usage_error(const std::string& text) {
    std::fprintf(stderr, "k1sim: %s\nTry 'k1sim --help'.\n", platform::visible_text(text).c_str());
    std::exit(2);
}

int number(std::string_view option, std::string_view text, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        usage_error(std::string(option) + ": \"" + std::string(text) + "\" is not a number from " +
                    std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

// "90 3C 40", "903C40" and "90,3c,40" all give the same three bytes.
Bytes hex_bytes(std::string_view option, std::string_view text) {
    Bytes out;
    int digits = 0, value = 0;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == ':') {
            if (digits == 1) out.push_back(static_cast<std::uint8_t>(value)), digits = 0;
            continue;
        }
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0)
            usage_error(std::string(option) + ": \"" + std::string(text) + "\" is not hex bytes");
        value = digits == 0 ? d : value * 16 + d;
        if (++digits == 2) out.push_back(static_cast<std::uint8_t>(value)), digits = 0;
    }
    if (digits == 1) out.push_back(static_cast<std::uint8_t>(value));
    if (out.empty()) usage_error(std::string(option) + ": no bytes given");
    return out;
}

struct Option {
    const char* name;
    const char* arg; // nullptr for a switch; "[=VALUE]" for a value that may follow an "="
    const char* help;
    std::function<void(Config&, std::string_view)> set;
};

const std::vector<Option>& options() {
    static const std::vector<Option> table = {
        {"--channel", "N", "the K1's MIDI channel, 1-16 (default 1); other channels are ignored",
         [](Config& c, std::string_view v) { c.k1.channel = number("--channel", v, 1, 16); }},
        {"--card", nullptr,
         "a memory card is inserted: memory 1, 64 more singles and 32 more multis",
         [](Config& c, std::string_view) { c.k1.card = true; }},
        {"--protect", nullptr, "memory protect is on: every write answers 42",
         [](Config& c, std::string_view) { c.k1.protect = true; }},
        {"--protect-after-writes", "N",
         "memory protect turns on after N writes stored: every later write answers 42",
         [](Config& c, std::string_view v) {
             c.k1.protect_after_writes = number("--protect-after-writes", v, 0, 1 << 20);
         }},
        {"--write-error", nullptr, "every write answers 41",
         [](Config& c, std::string_view) { c.k1.write_error = true; }},
        {"--sysex-off", "[=silent]",
         "SysEx receive is off: dumps and requests get no answer and change nothing; the "
         "machine ID request is still answered, unless =silent",
         [](Config& c, std::string_view v) {
             if (!v.empty() && v != "silent")
                 usage_error("--sysex-off: \"" + std::string(v) + "\" is not \"silent\"");
             c.k1.sysex_off = true;
             c.k1.sysex_off_silent = !v.empty();
         }},
        {"--load", "FILE", "fill memory from the one-patch and block dumps in FILE (repeatable)",
         [](Config& c, std::string_view v) { c.load.emplace_back(v); }},
        {"--scramble", "SEED",
         "before any --load, give every single and multi a patch of its own drawn from SEED",
         [](Config& c, std::string_view v) { c.scramble = number("--scramble", v, 0, 999999999); }},
        {"--dump-memory", "FILE",
         "at exit and on SIGUSR1 write the singles to FILE: 128 x 87 bytes, internal then card",
         [](Config& c, std::string_view v) { c.dump_memory = v; }},
        {"--dump-syx", "FILE",
         "at exit and on SIGUSR1 write all memory to FILE as six block dumps (see the README)",
         [](Config& c, std::string_view v) { c.dump_syx = v; }},
        {"--log", "FILE",
         "record each byte received as \"MICROSECONDS HEX\", each answer as \"# answer ...\" "
         "and each note on, note off and program change as \"# MICROSECONDS ...\"",
         [](Config& c, std::string_view v) { c.log = v; }},
        {"--no-pace", nullptr,
         "take and send bytes at once instead of one every 320 us; an answer still waits until "
         "the message it answers has crossed the wire (320 us a byte from its first byte)",
         [](Config& c, std::string_view) { c.pace = false; }},
        {"--think", "MS", "wait MS milliseconds before each answer",
         [](Config& c, std::string_view v) { c.think_ms = number("--think", v, 0, 600000); }},
        {"--silent", nullptr, "never answer", [](Config& c, std::string_view) { c.silent = true; }},
        {"--no-return", nullptr,
         "no cable back to the computer: k1sim hears, stores and answers, but nothing it sends "
         "arrives",
         [](Config& c, std::string_view) { c.no_return = true; }},
        {"--drop-after", "N",
         "an interface that holds N bytes: of each answer only the first N arrive, and a byte "
         "written while N are still waiting for the cable is lost",
         [](Config& c, std::string_view v) {
             c.drop_after = number("--drop-after", v, 1, 1 << 20);
         }},
        {"--damage-long", nullptr,
         "an interface that damages long messages: the 129th byte of every SysEx message, "
         "either way, has its low bit flipped",
         [](Config& c, std::string_view) { c.damage_long = true; }},
        {"--reply-channel", "N", "put channel N (1-16) in the header of every answer",
         [](Config& c, std::string_view v) {
             c.k1.reply_channel = number("--reply-channel", v, 1, 16);
         }},
        {"--stray", "HEX", "send these bytes before each answer, e.g. \"90 3C 40\"",
         [](Config& c, std::string_view v) { c.stray = hex_bytes("--stray", v); }},
        {"--cut", "N", "send only the first N bytes of each answer",
         [](Config& c, std::string_view v) { c.cut = number("--cut", v, 0, 1 << 20); }},
        {"--unsolicited", "HEX", "send these bytes once, when a client first writes anything",
         [](Config& c, std::string_view v) { c.unsolicited = hex_bytes("--unsolicited", v); }},
        {"--unsolicited-after", "MS", "send the --unsolicited bytes MS milliseconds later",
         [](Config& c, std::string_view v) {
             c.unsolicited_after_ms = number("--unsolicited-after", v, 0, 600000);
         }},
        {"--drop-block", "N", "ignore the Nth block request (repeatable)",
         [](Config& c, std::string_view v) {
             c.k1.drop_block.insert(number("--drop-block", v, 1, 1 << 20));
         }},
        {"--damage-block", "N", "flip a data bit in the Nth block answer (repeatable)",
         [](Config& c, std::string_view v) {
             c.k1.damage_block.insert(number("--damage-block", v, 1, 1 << 20));
         }},
        {"--ignore-writes-to", "SLOT",
         "answer written to a write of slot SLOT (0-127) but keep it unchanged (repeatable)",
         [](Config& c, std::string_view v) {
             c.k1.stuck_slots.insert(number("--ignore-writes-to", v, 0, 127));
         }},
        {"--stdin-eof", nullptr, "also end when standard input reaches its end",
         [](Config& c, std::string_view) { c.stdin_eof = true; }},
        {"--print-path", nullptr, "accepted for scripts; the slave path is always printed first",
         [](Config&, std::string_view) {}},
        {"--help", nullptr, "show this list and exit", nullptr},
        {"--version", nullptr, "show the version and exit", nullptr},
    };
    return table;
}

void usage(std::FILE* to) {
    std::fprintf(to, "usage: k1sim [OPTIONS]\n"
                     "Plays a Kawai K1 on a pseudo-terminal; prints the slave path as its first "
                     "line.\nOn its channel it takes single, multi and block dumps, answers patch "
                     "and block\nrequests, and answers the machine ID request F0 40 0n 60 F7 with\n"
                     "F0 40 0n 61 00 03 F7.\nRuns until SIGTERM, SIGINT or SIGHUP; SIGUSR1 writes "
                     "the --dump files at once.\n\n");
    // Each option's text wrapped at 79 columns beside a column of 27.
    constexpr std::size_t indent = 27, width = 79;
    for (const Option& o : options()) {
        std::string left = o.name;
        if (o.arg) left += (o.arg[0] == '[' ? "" : " ") + std::string(o.arg);
        std::string line = "  " + left;
        line.resize(std::max(indent, line.size() + 1), ' ');
        std::string_view text = o.help;
        while (!text.empty()) {
            std::size_t room = width > line.size() ? width - line.size() : 0;
            std::size_t cut = text.size() <= room ? text.size() : text.rfind(' ', room);
            if (cut == std::string_view::npos || cut == 0)
                cut = std::min(text.find(' '), text.size());
            line += text.substr(0, cut);
            std::fprintf(to, "%s\n", line.c_str());
            text.remove_prefix(std::min(cut + 1, text.size()));
            line.assign(indent, ' ');
        }
    }
}

Config parse(int argc, char** argv) {
    Config c;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::string_view value;
        bool inline_value = false;
        if (auto eq = a.find('='); a.starts_with("--") && eq != std::string_view::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inline_value = true;
        }
        const Option* found = nullptr;
        for (const Option& o : options())
            if (a == o.name) found = &o;
        if (!found)
            usage_error((a.starts_with("-") ? "unknown option \"" : "unexpected argument \"") +
                        std::string(argv[i]) + "\"");
        if (!found->set) {
            if (a == "--version")
                std::printf("k1sim %s\n", K1SIM_VERSION);
            else
                usage(stdout);
            std::exit(0);
        }
        const bool optional_value = found->arg && found->arg[0] == '[';
        if (found->arg && !optional_value && !inline_value) {
            if (i + 1 >= argc) usage_error(std::string(a) + " needs " + found->arg);
            value = argv[++i];
        } else if (!found->arg && inline_value) {
            usage_error(std::string(a) + " takes no value");
        }
        found->set(c, value);
    }
    return c;
}

std::string hex_line(std::string_view prefix, const Bytes& bytes) {
    std::string s(prefix);
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, " %02X", b);
        s += two;
    }
    return s;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(1, path + ": " + std::strerror(errno));
    // No K1 file is anywhere near this; a bigger one is not a K1 file.
    constexpr std::streamoff limit = 1 << 20;
    in.seekg(0, std::ios::end);
    if (in.tellg() > limit) fail(1, path + ": too big for a K1 SysEx file");
    in.seekg(0);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail(1, path + ": read error");
    return data;
}

// An interface that damages long messages: counts the bytes of each SysEx message and flips
// the low bit of its byte `damaged_byte`. One for each direction.
struct LongDamage {
    int at = -1; // the place in the SysEx message going through; -1 outside one

    bool pass(std::uint8_t& b) {
        if (b >= 0xF8) return false; // real-time bytes go through and take no place
        if (b == 0xF0) {
            at = 0;
            return false;
        }
        if (b >= 0x80 || at < 0) {
            at = -1;
            return false;
        }
        if (++at != damaged_byte) return false;
        b ^= 0x01;
        return true;
    }
};

void write_atomically(const std::string& path, const Bytes& bytes) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) fail(1, tmp + ": cannot write");
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) fail(1, path + ": " + std::strerror(errno));
}

// The files of --dump-memory and --dump-syx, as memory stands now.
void write_dumps(const Config& cfg, const k1sim::K1& k1) {
    if (!cfg.dump_memory.empty()) {
        Bytes singles;
        for (const k1sim::Single& s : k1.memory) singles.insert(singles.end(), s.begin(), s.end());
        write_atomically(cfg.dump_memory, singles);
    }
    if (!cfg.dump_syx.empty()) write_atomically(cfg.dump_syx, k1.memory_dump());
}

// The event loop: bytes from the client are stamped with the time they would have finished
// arriving over a MIDI cable and handed to the K1 at that time; answers wait out the think time
// and then leave one byte per byte time.
struct Loop {
    Loop(const Config& c, k1sim::K1& k) : cfg(c), k1(k) {}
    const Config& cfg;
    k1sim::K1& k1;
    int master = -1;
    int signals = -1;
    std::FILE* log = nullptr;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    struct Arrival {
        std::int64_t at_us;
        std::uint8_t byte;
        bool damaged; // by --damage-long on its way in
        int lost;     // when not 0, no byte: a note that the interface lost this many here
    };
    std::deque<Arrival> input;
    LongDamage damage_in, damage_out;
    // The first byte of the message being received: when it arrived and how many bytes since.
    std::int64_t message_first_us = 0;
    std::int64_t message_bytes = 0;
    // When the last byte received had finished arriving; as on a cable, the next one cannot
    // finish earlier than a byte time after it.
    std::int64_t last_arrival_us = 0;
    struct Pending {
        std::int64_t due_us;
        Bytes bytes;
    };
    std::deque<Pending> answers; // in order of due_us
    std::deque<std::uint8_t> output;
    // The UART's schedule: when the last byte sent had left, and when output.front() will have.
    // Each byte is due a byte time after the one before or after it was handed over, whichever
    // is later; a late wake-up sends what is overdue at once, so the lateness does not add up.
    std::int64_t last_out_us = 0;
    std::int64_t next_out_us = 0;
    bool output_blocked = false;
    bool client_seen = false;

    std::int64_t now_us() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    }

    void log_line(const std::string& s) {
        if (log) std::fprintf(log, "%s\n", s.c_str());
    }
    void log_flush() {
        if (log) std::fflush(log);
    }

    // Puts bytes on the wire from `from_us` on (when they were due, however late the loop is),
    // through what lies between the K1 and the computer.
    void send(const Bytes& answer, std::int64_t from_us) {
        log_line(hex_line("# answer", answer));
        Bytes bytes = answer;
        if (cfg.no_return) {
            log_line("# no return cable: the answer is lost");
            bytes.clear();
        }
        if (cfg.damage_long)
            for (std::uint8_t& b : bytes)
                if (damage_out.pass(b))
                    log_line("# the interface flipped the low bit of byte " +
                             std::to_string(damaged_byte + 1) + " of the answer");
        if (cfg.drop_after && bytes.size() > static_cast<std::size_t>(*cfg.drop_after)) {
            bytes.resize(static_cast<std::size_t>(*cfg.drop_after));
            log_line("# the interface passed only the first " + std::to_string(bytes.size()) +
                     " bytes of the answer");
        }
        log_flush();
        if (bytes.empty()) return;
        if (output.empty()) next_out_us = std::max(last_out_us, from_us) + byte_time_us;
        output.insert(output.end(), bytes.begin(), bytes.end());
    }

    void schedule(std::int64_t due_us, Bytes bytes) {
        auto it = answers.end();
        while (it != answers.begin() && std::prev(it)->due_us > due_us) --it;
        answers.insert(it, {due_us, std::move(bytes)});
    }

    void read_client() {
        std::uint8_t buf[4096];
        for (;;) {
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            if (n == 0) fail(1, "reading the pty: end of file");
            if (n < 0) fail(1, std::string("reading the pty: ") + std::strerror(errno));
            std::int64_t now = now_us();
            if (!client_seen) {
                client_seen = true;
                if (!cfg.unsolicited.empty())
                    schedule(now + cfg.unsolicited_after_ms * 1000LL, cfg.unsolicited);
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (cfg.drop_after && cfg.pace && waiting(now) >= *cfg.drop_after) {
                    // The interface is full: the byte is lost. The note goes where the byte
                    // would have been.
                    if (input.empty() || input.back().lost == 0)
                        input.push_back({last_arrival_us, 0, false, 0});
                    ++input.back().lost;
                    continue;
                }
                std::uint8_t b = buf[i];
                const bool damaged = cfg.damage_long && damage_in.pass(b);
                // A byte handed over now is still to cross the cable: it is there a byte time
                // later, or a byte time after the one before it.
                std::int64_t at = cfg.pace ? std::max(now, last_arrival_us) + byte_time_us : now;
                last_arrival_us = at;
                input.push_back({at, b, damaged, 0});
            }
        }
    }

    // How many bytes received are still crossing the cable at `now`: they follow each other a
    // byte time apart, the last finishing at last_arrival_us.
    int waiting(std::int64_t now) const {
        if (last_arrival_us <= now) return 0;
        return static_cast<int>((last_arrival_us - now - 1) / byte_time_us + 1);
    }

    void take_arrivals(std::int64_t now) {
        while (!input.empty() && input.front().at_us <= now) {
            Arrival a = input.front();
            input.pop_front();
            if (a.lost) {
                log_line("# the interface was full and lost " + std::to_string(a.lost) +
                         " bytes here");
                continue;
            }
            if (!k1.busy() && a.byte < 0xF8) {
                message_first_us = a.at_us;
                message_bytes = 0;
            }
            ++message_bytes;
            if (log) std::fprintf(log, "%lld %02X\n", static_cast<long long>(a.at_us), a.byte);
            if (a.damaged)
                log_line("# the interface flipped the low bit of that byte, byte " +
                         std::to_string(damaged_byte + 1) + " of the message");
            k1sim::Event e = k1.feed(a.byte);
            if (!e.heard.empty()) log_line("# " + std::to_string(a.at_us) + " " + e.heard);
            if (e.answer && !cfg.silent) {
                Bytes wire = cfg.stray;
                std::size_t keep =
                    std::min(e.answer->size(), static_cast<std::size_t>(cfg.cut.value_or(1 << 30)));
                wire.insert(wire.end(), e.answer->begin(), e.answer->begin() + keep);
                // Unpaced, the message still took its wire time to come: a K1 cannot answer it
                // before then, and a client discards what comes back earlier.
                std::int64_t heard_us =
                    cfg.pace ? a.at_us
                             : std::max(a.at_us, message_first_us + message_bytes * byte_time_us);
                schedule(heard_us + cfg.think_ms * 1000LL, std::move(wire));
            } else if (e.answer) {
                log_line("# silent: no answer sent");
            }
            if (!e.note.empty()) log_line("# " + e.note);
            if (e.message_done) {
                release_answers(now);
                log_flush();
            }
        }
        if (input.empty()) log_flush();
    }

    void release_answers(std::int64_t now) {
        while (!answers.empty() && answers.front().due_us <= now) {
            if (!answers.front().bytes.empty())
                send(answers.front().bytes, cfg.pace ? answers.front().due_us : now);
            answers.pop_front();
        }
    }

    void write_output() {
        while (!output.empty() && !output_blocked) {
            const std::int64_t now = now_us();
            if (cfg.pace && now < next_out_us) return;
            std::uint8_t buf[4096];
            // Every byte whose time has come goes in one write.
            std::size_t n = std::min(output.size(), sizeof buf);
            if (cfg.pace)
                n = std::min<std::size_t>(
                    n, static_cast<std::size_t>((now - next_out_us) / byte_time_us + 1));
            for (std::size_t i = 0; i < n; ++i) buf[i] = output[i];
            ssize_t w = ::write(master, buf, n);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno == EAGAIN) {
                // Nobody reads the slave: the pty is full. Wait until it has room.
                output_blocked = true;
                return;
            }
            if (w < 0) fail(1, std::string("writing the pty: ") + std::strerror(errno));
            output.erase(output.begin(), output.begin() + w);
            last_out_us = next_out_us + (w - 1) * byte_time_us;
            next_out_us = last_out_us + byte_time_us;
        }
    }

    // Runs until a signal, or the end of standard input when asked to watch it.
    void run() {
        for (;;) {
            std::int64_t now = now_us();
            take_arrivals(now);
            release_answers(now);
            write_output();

            std::int64_t wake = -1;
            auto earliest = [&](std::int64_t t) {
                if (wake < 0 || t < wake) wake = t;
            };
            if (!input.empty()) earliest(input.front().at_us);
            if (!answers.empty()) earliest(answers.front().due_us);
            if (!output.empty() && !output_blocked) earliest(cfg.pace ? next_out_us : now);

            pollfd fds[3] = {
                {master, static_cast<short>(POLLIN | (output_blocked ? POLLOUT : 0)), 0},
                {signals, POLLIN, 0},
                {STDIN_FILENO, POLLIN, 0}};
            nfds_t nfds = cfg.stdin_eof ? 3 : 2;
            timespec ts{};
            timespec* timeout = nullptr;
            if (wake >= 0) {
                std::int64_t d = std::max<std::int64_t>(0, wake - now_us());
                ts.tv_sec = d / 1000000;
                ts.tv_nsec = (d % 1000000) * 1000;
                timeout = &ts;
            }
            int r = ::ppoll(fds, nfds, timeout, nullptr);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) fail(1, std::string("poll: ") + std::strerror(errno));
            if (fds[1].revents & POLLIN) {
                signalfd_siginfo info{};
                if (::read(signals, &info, sizeof info) == sizeof info &&
                    info.ssi_signo == SIGUSR1) {
                    write_dumps(cfg, k1);
                    log_line("# memory written");
                    log_flush();
                    continue;
                }
                return;
            }
            if (nfds == 3 && fds[2].revents) {
                char buf[256];
                ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
            }
            if (fds[0].revents & POLLOUT) {
                // The bytes held back go on from now, not all at once to catch up.
                output_blocked = false;
                next_out_us = std::max(next_out_us, now_us());
            }
            if (fds[0].revents & POLLIN) read_client();
        }
    }
};

int open_pty(std::string& slave_path, int& slave) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        fail(1, std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
    const char* name = ::ptsname(master);
    if (!name) fail(1, std::string("ptsname: ") + std::strerror(errno));
    slave_path = name;
    // Holding the slave open ourselves keeps the master readable when clients come and go.
    slave = ::open(name, O_RDWR | O_NOCTTY);
    if (slave < 0) fail(1, slave_path + ": " + std::strerror(errno));
    termios t{};
    if (::tcgetattr(slave, &t) != 0) fail(1, std::string("tcgetattr: ") + std::strerror(errno));
    ::cfmakeraw(&t);
    if (::tcsetattr(slave, TCSANOW, &t) != 0)
        fail(1, std::string("tcsetattr: ") + std::strerror(errno));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return master;
}

} // namespace

int main(int argc, char** argv) {
    Config cfg = parse(argc, argv);
    k1sim::K1 k1(cfg.k1);
    if (cfg.scramble) k1sim::scramble(k1, static_cast<std::uint32_t>(*cfg.scramble));
    for (const std::string& path : cfg.load) {
        std::vector<std::string> warnings;
        auto error = k1sim::load_syx(k1, read_file(path), warnings);
        for (const std::string& w : warnings)
            std::fprintf(stderr, "k1sim: %s\n", platform::visible_text(path + ": " + w).c_str());
        if (error) fail(1, path + ": " + *error);
    }

    // Signals arrive through a descriptor so that the loop ends cleanly and writes its files.
    // A shell may start a background job with SIGINT ignored; k1sim is asked to end on it.
    ::signal(SIGINT, SIG_DFL);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    sigaddset(&mask, SIGUSR1);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Loop loop(cfg, k1);
    loop.signals = ::signalfd(-1, &mask, SFD_CLOEXEC);
    if (loop.signals < 0) fail(1, std::string("signalfd: ") + std::strerror(errno));
    if (!cfg.log.empty()) {
        loop.log = std::fopen(cfg.log.c_str(), "w");
        if (!loop.log) fail(1, cfg.log + ": " + std::strerror(errno));
    }
    std::string slave_path;
    int slave = -1;
    loop.master = open_pty(slave_path, slave);
    std::printf("%s\n", slave_path.c_str());
    std::fflush(stdout);

    loop.run();

    if (loop.log) std::fclose(loop.log);
    write_dumps(cfg, k1);
    ::close(slave);
    ::close(loop.master);
    return 0;
}
