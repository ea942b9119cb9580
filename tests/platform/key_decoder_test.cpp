/*
 * Feeds byte streams with made-up arrival times through the key decoder and compares the key texts
 * that collect in its `out` list. A table of cases is replayed chunk by chunk with feed and tick,
 * where tick is what lets a waiting ESC time out. Separate tests cut one burst at each position,
 * follow the deadline of a pending sequence, check the function-key predicate and push
 * pseudo-random noise through. Time is only a number added to a zero time point, so nothing sleeps
 * and the timeout edges are exact to the millisecond.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/key_decoder.hpp"
#include "platform/keys.hpp"

namespace platform {
namespace {

using std::chrono::milliseconds;

// Bytes that arrive together, `at` milliseconds after the start. The reader takes them in at
// once, having found the input empty until then; or, when `read` is given, it was busy and
// finds them already waiting at that later time.
struct Chunk {
    int at;
    std::string bytes;
    // Any value from 0 up, even one equal to `at`, also leaves out the tick before the bytes, so
    // an ESC pending from an earlier chunk is not timed out first.
    int read = -1;
};

struct Case {
    // The test's name is made from this by turning everything but letters and digits into
    // underscores, so two names must differ in more than punctuation.
    const char* name;
    std::vector<Chunk> input;
    // Compared whole and in order; an empty list demands that no key came out at all.
    std::vector<std::string> keys;
    int wait_until = -1; // a tick at this time after the last chunk, when >= 0
    // The same bytes can mean different keys by terminal: ESC O S is F4 under this default and the
    // keypad's minus under "linux".
    const char* term = "xterm-256color";
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Built by length so that a zero byte survives; the literal "\0" would convert to an empty string.
std::string byte(int b) {
    return std::string(1, static_cast<char>(b));
}

// Rows that name a terminal but need no final tick write -1 to reach the last field. Some literals
// are split in two because a hex escape takes in every hex digit after it: "\x1b" followed
// directly by "a" would be read as one number.
const Case cases[] = {
    // Plain bytes.
    {"printable burst", {{0, "aZ 9~"}}, {"a", "Z", " ", "9", "~"}},
    {"backspace both ways", {{0, "\x7f\x08"}}, {key_backspace, key_backspace}},
    {"enter tab ctrl-c", {{0, "\r\t\x03"}}, {key_enter, key_tab, key_ctrl_c}},
    {"other control bytes pass", {{0, "\x01\x1a\n"}}, {"\x01", "\x1a", "\n"}},
    {"NUL is dropped, never a timer tick", {{0, byte(0) + "a"}}, {"a"}},
    // Cursor and editing keys in every form.
    {"arrows, normal cursor mode",
     {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}},
     {key_up, key_down, key_right, key_left}},
    {"arrows, application cursor mode",
     {{0, "\x1bOA\x1bOB\x1bOC\x1bOD"}},
     {key_up, key_down, key_right, key_left}},
    {"home and end, every form",
     {{0, "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}},
     {key_home, key_end, key_home, key_end, key_home, key_end, key_home, key_end}},
    {"editing block",
     {{0, "\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
     {key_ins, key_del, key_pgup, key_pgdn}},
    {"ctrl arrows, xterm",
     {{0, "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D"}},
     {key_ctrl_up, key_ctrl_down, key_ctrl_right, key_ctrl_left}},
    {"ctrl arrows, rxvt",
     {{0, "\x1bOa\x1bOb\x1bOc\x1bOd"}},
     {key_ctrl_up, key_ctrl_down, key_ctrl_right, key_ctrl_left}},
    {"ctrl arrows, older xterm",
     {{0, "\x1bO5A\x1bO5B\x1bO5C\x1bO5D"}},
     {key_ctrl_up, key_ctrl_down, key_ctrl_right, key_ctrl_left}},
    {"shift leaves a cursor key the same key",
     {{0, "\x1b[1;2A\x1b[3;2~\x1b[1;2H\x1b[d\x1b[6$"}},
     {key_up, key_del, key_home, key_left, key_pgdn}},
    {"other modified cursor keys mean nothing",
     {{0, "\x1b[1;5H\x1b[5;5~\x1b[1;3A\x1b[3^x"}},
     {"x"}},
    // The keypad in application mode.
    {"keypad plus, minus and enter",
     {{0, "\x1bOk\x1bOm\x1bOM"}},
     {key_pad_plus, key_pad_minus, key_enter}},
    {"keypad digits and signs",
     {{0, "\x1bOp\x1bOy\x1bOn\x1bOj\x1bOo\x1bOl"}},
     {"0", "9", ".", "*", "/", ","}},
    {"keypad plus and minus on the Linux console",
     {{0, "\x1bOl\x1bOS\x1bOR"}},
     {key_pad_plus, key_pad_minus, "*"},
     -1,
     "linux"},
    {"ESC O S is F4 elsewhere", {{0, "\x1bOSx"}}, {key_f4, "x"}},
    {"modified keypad keys type their characters",
     {{0, "\x1bO2k\x1bO5m\x1bO1;2k\x1bO3M\x1bO2q"}},
     {"+", "-", "+", key_enter, "1"}},
    // Esc on its own, and the 50 ms edge.
    {"lone Esc after 50 ms", {{0, "\x1b"}}, {key_esc}, 50},
    {"lone Esc still pending at 49 ms", {{0, "\x1b"}}, {}, 49},
    {"a byte at 49 ms still belongs to the sequence", {{0, "\x1b"}, {49, "[A"}}, {key_up}},
    {"a byte at 50 ms comes after an Esc key", {{0, "\x1b"}, {50, "[A"}}, {key_esc, "[", "A"}},
    {"Esc twice", {{0, "\x1b\x1b"}}, {key_esc, key_esc}, 50},
    {"Esc then a sequence", {{0, "\x1b\x1b[B"}}, {key_esc, key_down}},
    {"Alt+key is swallowed",
     {{0, "\x1b"
          "a"},
      {5, "b"}},
     {"b"},
     100},
    {"Alt with a UTF-8 character is swallowed whole", {{0, "\x1b\xc3\xa9z"}}, {"z"}},
    {"a cut-off CSI never becomes Esc", {{0, "\x1b["}}, {}, 60},
    {"a CSI cut off by a control byte", {{0, "\x1b[1\r"}}, {key_enter}},
    {"Ctrl+C breaks into a pending sequence", {{0, "\x1b[1;\x03"}}, {key_ctrl_c}},
    // Function keys in every form.
    {"function keys, xterm",
     {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~"
          "\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"}},
     {key_f1, key_f2, key_f3, key_f4, key_f5, key_f6, key_f7, key_f8, key_f9, key_f10, key_f11,
      key_f12}},
    {"F1 to F5, VT220 and rxvt",
     {{0, "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}},
     {key_f1, key_f2, key_f3, key_f4, key_f5}},
    {"function keys, Linux console",
     {{0, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~\x1b[21~\x1b[23~\x1b[24~"}},
     {key_f1, key_f2, key_f3, key_f4, key_f5, key_f6, key_f10, key_f11, key_f12},
     -1,
     "linux"},
    {"the Linux console's F-key form on any terminal", {{0, "\x1b[[Ex"}}, {key_f5, "x"}},
    {"on the Linux console the SS3 letters stay the keypad's",
     {{0, "\x1bOP\x1bOQ\x1bOR\x1bOSx"}},
     {"/", "*", key_pad_minus, "x"},
     -1,
     "linux"},
    {"modified function keys mean nothing",
     {{0, "\x1b[1;2P\x1bO2Q\x1bO1;5R\x1b[1;3S\x1b[15;2~\x1b[24;5~\x1b[11^\x1b[23$\x1b[12@x"}},
     {"x"}},
    {"a modified ESC O S is still the keypad's minus on the Linux console",
     {{0, "\x1bO2S"}},
     {"-"},
     -1,
     "linux"},
    {"function keys split across reads",
     {{0, "\x1b"}, {10, "["}, {20, "2"}, {30, "4~\x1bO"}, {40, "P\x1b[["}, {45, "C"}},
     {key_f12, key_f1, key_f3}},
    {"a Linux console F-key cut after ESC [ [", {{0, "\x1b[["}}, {}, 60, "linux"},
    // Unknown sequences are swallowed whole.
    {"F13 and above then a byte", {{0, "\x1b[25~\x1b[26~\x1b[34~\x1b[99~x"}}, {"x"}},
    {"ESC [ [ with no F-key letter", {{0, "\x1b[[Z\x1b[[[x"}}, {"x"}, -1, "linux"},
    {"CSI with intermediates", {{0, "\x1b[?1;2 qy"}}, {"y"}},
    {"overlong sequence", {{0, "\x1b[" + std::string(40, '1') + "Az"}}, {"z"}},
    // Split across reads, and bursts.
    {"sequence split across reads",
     {{0, "\x1b"}, {10, "["}, {20, "1;5"}, {30, "D"}},
     {key_ctrl_left}},
    {"burst of keys",
     {{0, "\x1b[A\x1b[Bx\x1bOk\r\x1b[6~"}},
     {key_up, key_down, "x", key_pad_plus, key_enter, key_pgdn}},
    // A busy program reads late: what waits in the input is taken in before an Esc times out.
    {"the rest of a sequence waiting behind its ESC", {{0, "\x1b"}, {10, "[B", 200}}, {key_down}},
    {"a burst cut after an ESC, the rest read late",
     {{0, "\x1b[6~\r\x1b"}, {1, "[6~\r", 300}},
     {key_pgdn, key_enter, key_pgdn, key_enter}},
    {"a CSI cut after its bracket, the rest read late",
     {{0, "\x1b["}, {2, "1;5D", 120}},
     {key_ctrl_left}},
    {"a lone ESC read late still times out once nothing follows",
     {{0, "x"}, {1, "\x1b", 100}},
     {"x", key_esc},
     50},
    {"a key typed while a lone ESC waited joins it as Alt+key",
     {{0, "\x1b"}, {80, "x", 200}},
     {},
     100},
    // Typed characters in UTF-8.
    {"UTF-8 characters CP437 has",
     {{0, "\xc3\xa9\xc3\xa4\xc3\xb1\xe2\x94\x82"}},
     {byte(0x82), byte(0x84), byte(0xA4), byte(0xB3)}},
    {"UTF-8 split across reads", {{0, "\xc3"}, {5, "\xa9"}}, {byte(0x82)}},
    {"UTF-8 characters CP437 lacks are dropped",
     {{0, "\xe2\x82\xac\xf0\x9f\x98\x80"
          "a"}},
     {"a"}},
    {"control-range glyphs typed are dropped",
     {{0, "\xe2\x98\xba\xe2\x8c\x82"
          "b"}},
     {"b"}},
    {"invalid UTF-8 is dropped",
     {{0, "\xa9\xff\xc1\x81\xe0\x80\xa9\xc3"
          "c"}},
     {"c"}},
};

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

// Replays one row on a fresh decoder, keeping the order a reader would: look at the clock, take in
// the bytes, and at the end perhaps wait.
TEST_P(KeyDecoderTable, DecodesToKeyTexts) {
    const Case& c = GetParam();
    KeyDecoder d = make_key_decoder(c.term);
    Clock::time_point t0{};
    int last_read = 0;
    for (const auto& chunk : c.input) {
        last_read = chunk.read >= 0 ? chunk.read : chunk.at;
        // A chunk read on time comes after a wait that found nothing, so the timeout is checked
        // before its bytes go in. With ESC at 0 and "[A" at 49 the tick leaves the ESC pending and
        // the result is the up key; at 50 the tick yields Esc first, and "[" and "A" follow as
        // plain characters.
        if (chunk.read < 0) tick(d, t0 + milliseconds(chunk.at));
        // Late chunks arrive here without a tick, and the rows expect feed alone not to time out
        // an ESC: "[B" read at 200 ms still completes the ESC from 0 ms.
        for (char b : chunk.bytes)
            feed(d, static_cast<unsigned char>(b), t0 + milliseconds(last_read));
    }
    // Counted from when the last chunk was read, not from when it arrived: an ESC that came at 1
    // ms but was read at 100, with a wait of 50, is ticked at 150 ms.
    if (c.wait_until >= 0) tick(d, t0 + milliseconds(last_read + c.wait_until));
    EXPECT_EQ(d.out, c.keys);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, ::testing::ValuesIn(cases),
                         [](const auto& info) {
                             // googletest accepts only letters, digits and underscores in a
                             // parameterized test's name.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// A typed-ahead burst cut anywhere, its second part read long after the first, decodes exactly
// as the whole burst read at once.
TEST(KeyDecoder, BurstCutAnywhereAndReadLateDecodesAsWhole) {
    // Mixes plain, CSI, SS3 and UTF-8 input with a lone ESC right before another sequence, so the
    // cuts land inside each kind.
    const std::string burst =
        "\x1b[6~\r\x1bOk\x1b[1;5B\x1b\x1b[Ax\xc3\xa9\x1bOm\x1b[3~\x1b[1;2H\x1bOQ\x1b[[E\x1b[19~";
    // Uses only `read` and ignores `at`, with no tick between chunks, so every chunk passed in
    // must give its read time.
    auto decode = [](const std::vector<Chunk>& chunks) {
        KeyDecoder d = make_key_decoder("xterm");
        Clock::time_point t0{};
        for (const auto& c : chunks)
            for (char b : c.bytes)
                feed(d, static_cast<unsigned char>(b), t0 + milliseconds(c.read));
        // Would bring out an ESC left pending at the end. The burst ends in a complete sequence,
        // so this tick should add no key.
        tick(d, t0 + milliseconds(chunks.back().read) + esc_timeout);
        return d.out;
    };
    const auto whole = decode({{0, burst, 0}});
    // Pins the reference itself, so the loop below cannot pass by comparing two equally empty
    // results. The lone ESC before the up arrow counts as one of the keys.
    ASSERT_EQ(whole.size(), 14u);
    // Starts at 1 and stops short of the full length, so neither part is ever empty.
    for (std::size_t cut = 1; cut < burst.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_EQ(decode({{0, burst.substr(0, cut), 0}, {1, burst.substr(cut), 400}}), whole);
    }
}

// The refused codes 0x3A, 0x45, 0x84 and 0x87 fence in 0x3B to 0x44 and 0x85 to 0x86, ten codes
// and two. A bare scan code byte, or one after a byte other than zero, must not pass either.
TEST(Keys, FunctionKeysAreTheTwelveAndNoOther) {
    for (const auto& k : {key_f1, key_f2, key_f3, key_f4, key_f5, key_f6, key_f7, key_f8, key_f9,
                          key_f10, key_f11, key_f12})
        EXPECT_TRUE(is_function_key(k));
    // Neighbours of their scan codes, the other extended keys, and their bytes as typed text.
    for (const auto& k : {ext_key(0x3A), ext_key(0x45), ext_key(0x84), ext_key(0x87), key_home,
                          key_ctrl_up, key_ctrl_down, key_pad_minus, std::string(";"),
                          std::string("\x85"), std::string{'\x01', '\x3B'}, nul_char})
        EXPECT_FALSE(is_function_key(k)) << static_cast<int>(k.back());
}

TEST(KeyDecoder, DeadlineFollowsTheLastByteOfAPendingSequence) {
    KeyDecoder d = make_key_decoder("xterm");
    Clock::time_point t0{};
    EXPECT_FALSE(deadline(d));
    feed(d, 0x1B, t0);
    EXPECT_EQ(deadline(d), t0 + esc_timeout);
    feed(d, '[', t0 + milliseconds(30));
    // The wait restarts with each byte: at a timeout of 50 ms, the "[" at 30 ms moves the deadline
    // from 50 to 80.
    EXPECT_EQ(deadline(d), t0 + milliseconds(30) + esc_timeout);
    feed(d, 'A', t0 + milliseconds(31));
    // The final letter completes the sequence, so there is nothing left to wait for.
    EXPECT_FALSE(deadline(d));
    feed(d, 'a', t0 + milliseconds(40));
    EXPECT_FALSE(deadline(d)) << "a plain key leaves nothing pending";
}

} // namespace
} // namespace platform

namespace platform {
namespace {

// Whatever the bytes, the decoder yields only key texts the rest of the program knows the shape
// of, and never holds more than a bounded sequence.
TEST(KeyDecoder, NoiseOnlyEverYieldsWellFormedKeys) {
    // The two-byte keys allowed out. A new two-byte key in the decoder must be added here, or the
    // noise will fail on it.
    const std::string extended[] = {
        key_home,      key_up,         key_pgup,    key_pad_minus, key_left, key_right,
        key_pad_plus,  key_end,        key_down,    key_pgdn,      key_ins,  key_del,
        key_ctrl_left, key_ctrl_right, key_ctrl_up, key_ctrl_down, key_f1,   key_f2,
        key_f3,        key_f4,         key_f5,      key_f6,        key_f7,   key_f8,
        key_f9,        key_f10,        key_f11,     key_f12};
    // Bytes that steer into sequences often, plus the whole byte range.
    const std::string likely = "\x1b\x1b\x1b[[OO;;12345~$^AaDEkmlPSM\x03\xc3\xe2\xa9\x82";
    // Fixed, so a failure comes back on the next run with the same bytes and gaps.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very few steps, which would make the small
        // remainders taken below cycle.
        return seed >> 8;
    };
    // The seed runs on from one terminal to the next, so the second decoder gets a different
    // stream.
    for (const char* term : {"xterm", "linux"}) {
        KeyDecoder d = make_key_decoder(term);
        Clock::time_point t{};
        for (int i = 0; i < 200000; ++i) {
            // About one step in four moves the clock, by 0 to 79 ms, which falls on both sides of
            // the Esc timeout.
            t += milliseconds(next() % 4 == 0 ? next() % 80 : 0);
            // About two bytes in three come from the steering set, where a repeated character is
            // drawn more often.
            unsigned char b = next() % 3
                                  ? static_cast<unsigned char>(likely[next() % likely.size()])
                                  : static_cast<unsigned char>(next());
            feed(d, b, t);
            // Looks ahead without moving `t`, so the next byte may carry an earlier time than this
            // tick.
            if (next() % 16 == 0) tick(d, t + milliseconds(next() % 80));
            ASSERT_LE(d.sequence.size(), 16u);
            for (const auto& k : d.out) {
                ASSERT_FALSE(k.empty());
                ASSERT_NE(k, nul_char) << "only the timer makes the lone zero byte";
                if (k.size() == 2)
                    ASSERT_NE(std::find(std::begin(extended), std::end(extended), k),
                              std::end(extended));
                else
                    ASSERT_EQ(k.size(), 1u);
            }
            // Leaves only the next step's keys to check, instead of going over all earlier ones
            // again.
            d.out.clear();
        }
    }
}

} // namespace
} // namespace platform
