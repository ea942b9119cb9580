#include "midi/send.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "browser/browser.hpp"
#include "midi/fake_mpu.hpp"
#include "midi/library_on_disk.hpp"
#include "midi/port_failure.hpp"
#include "platform/exits.hpp"
#include "shell/world.hpp"
#include "support/script_console.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeMpu;
using Bytes = std::vector<std::uint8_t>;
using testing_support::LibraryFile;
using testing_support::record_size;
using testing_support::status_text;

// A K1 behind the simulated interface: it takes in what goes out on MIDI OUT and, after each
// SysEx message it has received, answers with `answer` after thinking for `think`.
struct FakeK1 {
    explicit FakeK1(FakeMpu& m) : mpu(m) {
        mpu.on_data = [this](std::uint8_t b) {
            // The byte is received once it has crossed the wire.
            auto received = std::max(mpu.t, mpu.wire_free) + 320us;
            if (b == 0xF7 && !answer.empty()) mpu.arrive(received - mpu.t + think, answer, 320us);
        };
    }
    FakeMpu& mpu;
    Bytes answer = {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7};
    FakeMpu::duration think = 5ms;
};

struct Rig {
    explicit Rig(std::vector<Bytes> records = {Bytes(record_size, 0), Bytes(record_size, 0x7F)},
                 std::vector<int> order = {2, 1})
        : file(records, order), mpu(std::make_shared<FakeMpu>()), k1(*mpu) {
        w.console = &console;
        file.load_into(w.lib);
        w.midi.port = mpu;
    }
    // Sends list position `position` to `slot` with the K1 answering `code`.
    void send(int position, int slot, int code = 0x40) {
        w.br.current_patch = position;
        w.br.dest_slot = slot;
        k1.answer = {0xF0,
                     0x40,
                     static_cast<std::uint8_t>(w.midi.channel - 1),
                     static_cast<std::uint8_t>(code),
                     0x00,
                     0x03,
                     0xF7};
        browser::send_current(shell::browser_context(w), w.midi, w.console, w.audition);
    }
    std::string status() const { return status_text(w.screen); }
    std::uint8_t status_attr() const { return testing_support::status_attr(w.screen); }

    LibraryFile file;
    testing_support::ScriptConsole console;
    shell::World w;
    std::shared_ptr<FakeMpu> mpu;
    FakeK1 k1;
};

Bytes expected_stream(int channel, int slot, const Bytes& record, std::uint8_t checksum) {
    const auto ch = static_cast<std::uint8_t>(channel - 1);
    Bytes b = {static_cast<std::uint8_t>(0xC0 + ch),
               static_cast<std::uint8_t>(slot == 0 ? 1 : 0),
               0xF0,
               0x40,
               ch,
               0x20,
               0x00,
               0x03,
               static_cast<std::uint8_t>(slot / 64),
               static_cast<std::uint8_t>(slot % 64)};
    for (std::uint8_t x : record) b.push_back(x);
    for (int x : {int(checksum), 0xF7, 0xC0 + ch, slot}) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

TEST(SendPatch, WritesProgramChangesAndDumpForSlotAndChannel) {
    // Record 1 is all zeros (checksum 0x25); record 2 all 0x7F, whose sum would set bit 7.
    const Bytes zeros(record_size, 0), highs(record_size, 0x7F);
    for (int channel : {1, 16}) {
        for (int slot : {0, 63, 64, 127}) {
            SCOPED_TRACE("channel " + std::to_string(channel) + " slot " + std::to_string(slot));
            Rig rig;
            rig.w.midi.channel = channel;
            rig.send(2, slot); // list position 2 is record 1
            EXPECT_EQ(rig.mpu->data(), expected_stream(channel, slot, zeros, 0x25));
            EXPECT_EQ(rig.mpu->commands(), (Bytes{0xFF, 0x3F, 0xFF}));

            rig.mpu->written.clear();
            rig.send(1, slot);
            EXPECT_EQ(rig.mpu->data(), expected_stream(channel, slot, highs, 0x4E));
        }
    }
}

TEST(SendPatch, DumpOfRealK1DataMatchesTheK1sOwnDump) {
    const std::string path = std::string(CORVANE_TESTDATA_DIR) + "/KawaiK1.iD8.RimSnare.syx";
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << "real K1 data not found at " << path;
    const Bytes syx{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(syx.size(), 97u);
    // The file is the K1's dump of iD8 (slot 63) on channel 1.
    Rig rig({Bytes(syx.begin() + 8, syx.begin() + 95)}, {1});
    rig.send(1, 63);
    const Bytes sent = rig.mpu->data();
    ASSERT_EQ(sent.size(), 2 + 97 + 2u);
    EXPECT_EQ(Bytes(sent.begin() + 2, sent.begin() + 99), syx);
}

TEST(SendPatch, ReplyDecidesStatusColoursTimerAndMarks) {
    struct Case {
        const char* what;
        Bytes reply;
        std::string status;
        bool failed;
    };
    const Case cases[] = {
        {"written", {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7}, "Sent to iA1", false},
        {"write error", {0xF0, 0x40, 0x00, 0x41, 0x00, 0x03, 0xF7}, "Write Error", true},
        {"protected", {0xF0, 0x40, 0x00, 0x42, 0x00, 0x03, 0xF7}, "Protect On ", true},
        {"no card", {0xF0, 0x40, 0x00, 0x43, 0x00, 0x03, 0xF7}, "No Card    ", true},
        {"silence", {}, "No Response", true},
        {"code 0x44 sent by the device", {0xF0, 0x40, 0x00, 0x44, 0xF7}, "No Response", true},
        {"stray bytes before the header",
         {0xFE, 0x90, 0x3C, 0x40, 0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7},
         "Sent to iA1",
         false},
        // Not our channel: the reply's third byte (0x05) is taken as the code.
        {"header of another channel",
         {0xF0, 0x40, 0x05, 0x40, 0x00, 0x03, 0xF7},
         "Bad Reply  ",
         true},
        {"unknown code above", {0xF0, 0x40, 0x00, 0x45, 0xF7}, "Bad Reply  ", true},
        {"unknown code below", {0xF0, 0x40, 0x00, 0x3F, 0xF7}, "Bad Reply  ", true},
        {"cut off after the header", {0xF0, 0x40, 0x00}, "Bad Reply  ", true},
        {"two bytes only", {0xF0, 0x40}, "Bad Reply  ", true},
        // Real-time bytes (clock, active sensing) may come anywhere, even inside the answer,
        // and are no part of it.
        {"active sensing alone", {0xFE, 0xFE}, "No Response", true},
        {"real-time bytes inside the answer",
         {0xF0, 0xF8, 0x40, 0x00, 0xFE, 0x40, 0x00, 0x03, 0xF7},
         "Sent to iA1",
         false},
        {"real-time byte before the code of another channel's header",
         {0xF0, 0xFE, 0x40, 0x05, 0x40, 0xF7},
         "Bad Reply  ",
         true},
        {"cut off after the code", {0xF0, 0x40, 0x00, 0x40}, "Sent to iA1", false},
        // A keyboard on a merge box: its notes are no answer, and their third byte (a velocity
        // of 0x40) is no "written".
        {"a note alone", {0x90, 0x3C, 0x40}, "No Response", true},
        {"notes in running status, a clock, a note off",
         {0x90, 0x3C, 0x40, 0x3E, 0x40, 0xF8, 0x80, 0x3C, 0x00},
         "No Response",
         true},
        {"a song position pointer", {0xF2, 0x40, 0x40}, "No Response", true},
        // Without the K1's header the third byte may still tell a refusal, never a success.
        {"0x40 third without the header", {0xF0, 0x41, 0x40, 0x00, 0xF7}, "Bad Reply  ", true},
        {"data bytes with 0x40 third", {0x00, 0x00, 0x40}, "Bad Reply  ", true},
        {"a refusal third without the header", {0xF0, 0x41, 0x42, 0xF7}, "Protect On ", true},
        {"a note before a refusal of another channel",
         {0x90, 0x3C, 0x40, 0xF0, 0x40, 0x43, 0x00, 0x03, 0xF7},
         "No Card    ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.k1.answer = c.reply;
        rig.w.br.current_patch = 1;
        rig.w.br.dest_slot = 32;
        rig.w.br.status_timer_on = true;
        browser::send_current(shell::browser_context(rig.w), rig.w.midi, rig.w.console,
                              rig.w.audition);
        EXPECT_EQ(rig.w.br.send_status, c.status);
        EXPECT_EQ(rig.status(), c.status);
        // Failures blink in highlight_fg on black until the status timer steadies them.
        EXPECT_EQ(rig.status_attr(), c.failed ? 0x8F : 0x07);
        EXPECT_EQ(rig.w.br.status_timer_on, c.failed);
        EXPECT_EQ(rig.w.lib.sent_slot,
                  (std::vector<std::uint8_t>{0, 0, std::uint8_t(c.failed ? 0 : 33)}));
        // Whatever the answer, the program change to the slot and the final reset follow.
        EXPECT_EQ(rig.mpu->data().back(), 32);
        EXPECT_EQ(rig.mpu->commands(), (Bytes{0xFF, 0x3F, 0xFF}));
    }
}

// The send itself only talks to the port and says what happened: the screen and the marks are
// the browser's to change.
TEST(SendPatch, ReturnsItsOutcomeAndDrawsNothing) {
    struct Case {
        int code;
        int slot;
        midi::SendOutcome outcome;
    } cases[] = {
        {0x40, 5, {0x40, "Sent to IA6", true}},
        {0x40, 127, {0x40, "Sent to eD8", true}},
        {0x42, 5, {0x42, "Protect On ", false}},
        {0x43, 70, {0x43, "No Card    ", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome.status);
        Rig rig;
        rig.k1.answer = {0xF0, 0x40, 0x00, static_cast<std::uint8_t>(c.code), 0x00, 0x03, 0xF7};
        const platform::Screen before = rig.w.screen;
        const Bytes record(record_size, 0x11);
        const midi::SendOutcome o =
            midi::send_patch(rig.w.midi, midi::RecordView(record.data(), record_size), c.slot,
                             midi::ProgramChanges::around);
        EXPECT_EQ(o.code, c.outcome.code);
        EXPECT_EQ(o.status, c.outcome.status);
        EXPECT_EQ(o.written, c.outcome.written);
        EXPECT_EQ(rig.w.screen.cells, before.cells);
        EXPECT_EQ(rig.w.lib.sent_slot, (std::vector<std::uint8_t>{0, 0, 0}));
        EXPECT_EQ(rig.mpu->data().back(), c.slot);
    }
    // A record with bit 7 set in a byte never reaches the wire.
    Rig rig;
    Bytes record(record_size, 0x11);
    record[40] = 0x80;
    const midi::SendOutcome o = midi::send_patch(
        rig.w.midi, midi::RecordView(record.data(), record_size), 5, midi::ProgramChanges::around);
    EXPECT_EQ(o.status, "Bad Patch  ");
    EXPECT_FALSE(o.written);
    EXPECT_TRUE(rig.mpu->written.empty());
}

TEST(SendPatch, ShowsSendingWhileTheExchangeRunsVisibleInEveryScheme) {
    // Blinking highlight_fg on black; elsewhere black is bar_fg, in W bar_fg is highlight_fg.
    const std::pair<char, std::uint8_t> schemes[] = {
        {0, 0x8F}, {'B', 0x8F}, {'W', 0x87}, {'X', 0x8F}};
    for (auto [letter, attr] : schemes) {
        SCOPED_TRACE(std::string("scheme ") + (letter ? letter : '-'));
        Rig rig;
        rig.w.scheme = platform::scheme_for_option(letter);
        std::string seen;
        std::uint8_t seen_attr = 0;
        int presents_then = -1;
        rig.mpu->on_command = [&](std::uint8_t) {
            if (presents_then < 0) {
                seen = rig.status();
                seen_attr = rig.status_attr();
                presents_then = rig.console.presents;
            }
            return std::vector<FakeMpu::Answer>{{50us, 0xFE}};
        };
        rig.send(1, 0);
        EXPECT_EQ(seen, "Sending....");
        EXPECT_EQ(seen_attr, attr);
        EXPECT_NE(seen_attr & 0x0F, (seen_attr >> 4) & 0x07) << "drawn in its background colour";
        EXPECT_EQ(presents_then, 1);
    }
}

TEST(SendPatch, TrafficOnTheLineIsNotTheK1sAnswer) {
    const Bytes foreign_sysex = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const Bytes k1_no_card = {0xF0, 0x40, 0x00, 0x43, 0x00, 0x03, 0xF7};
    const Bytes note = {0x90, 0x3C, 0x40};
    struct Case {
        const char* what;
        Bytes traffic;
        bool on_the_wire; // lands while the dump is still going out, else just after it
        bool k1_answers;
        std::string status;
    };
    const Case cases[] = {
        {"another device's SysEx during the dump", foreign_sysex, true, true, "Sent to IA6"},
        {"a K1-looking answer during the dump", k1_no_card, true, true, "Sent to IA6"},
        {"a note during the dump", note, true, true, "Sent to IA6"},
        {"a silent K1 and a note during the dump", note, true, false, "No Response"},
        {"a silent K1 and a note after the dump", note, false, false, "No Response"},
        {"notes after the dump, then the answer", note, false, true, "Sent to IA6"},
        // The collection ends at the foreign message's F7, and looks on for the K1's.
        {"another device's SysEx after the dump, then the answer", foreign_sysex, false, true,
         "Sent to IA6"},
        {"a silent K1 and another device's SysEx after the dump", foreign_sysex, false, false,
         "Bad Reply  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (!c.k1_answers) rig.k1.answer.clear();
        int written = 0;
        auto k1_hears = rig.mpu->on_data;
        rig.mpu->on_data = [&, k1_hears](std::uint8_t b) {
            // The 30th byte is handed over at once, 30 byte times before it has left; the dump
            // ends at byte 99.
            if (++written == 30 && c.on_the_wire) rig.mpu->arrive(0us, c.traffic, 320us);
            if (written == 99 && !c.on_the_wire)
                rig.mpu->arrive(rig.mpu->wire_free - rig.mpu->t + 320us, c.traffic, 320us);
            k1_hears(b);
        };
        rig.w.br.current_patch = 1;
        rig.w.br.dest_slot = 5;
        browser::send_current(shell::browser_context(rig.w), rig.w.midi, rig.w.console,
                              rig.w.audition);
        EXPECT_EQ(rig.status(), c.status);
        EXPECT_EQ(rig.w.lib.sent_slot[2], c.status == "Sent to IA6" ? 6 : 0);
    }
}

TEST(SendPatch, SuccessIsVisibleInTheWhiteScheme) {
    Rig rig;
    rig.w.scheme = platform::scheme_for_option('W');
    rig.send(1, 5);
    EXPECT_EQ(rig.status(), "Sent to IA6");
    EXPECT_EQ(rig.status_attr(), 0x70); // normal_fg (black) on bar_fg (white)
    rig.send(1, 5, 0x42);
    EXPECT_EQ(rig.status_attr(), 0x87);
}

TEST(SendPatch, MarksFollowRecordsAndASlotHoldsOnePatch) {
    // Three records, listed in the order 3, 1, 2.
    Rig rig({Bytes(record_size, 1), Bytes(record_size, 2), Bytes(record_size, 3)}, {3, 1, 2});
    auto marks = [&] { return rig.w.lib.sent_slot; };
    using Marks = std::vector<std::uint8_t>;

    rig.send(2, 0); // record 1 to IA1
    EXPECT_EQ(marks(), (Marks{0, 1, 0, 0}));
    rig.send(3, 0); // record 2 to IA1 takes the slot over
    EXPECT_EQ(marks(), (Marks{0, 0, 1, 0}));
    rig.send(3, 1); // record 2 moves on to IA2
    EXPECT_EQ(marks(), (Marks{0, 0, 2, 0}));
    rig.send(1, 127); // record 3 to eD8
    EXPECT_EQ(marks(), (Marks{0, 0, 2, 128}));
    for (int code : {0x41, 0x42, 0x43, 0x45}) {
        rig.send(3, 127, code); // a failed send changes no mark, not even its own patch's
        EXPECT_EQ(marks(), (Marks{0, 0, 2, 128}));
    }
}

TEST(SendPatch, RecordIsReadAfreshAndAFailedReadIsAProgramError) {
    Rig rig;
    rig.send(2, 9);
    Bytes changed(record_size, 0x11);
    rig.file.rewrite(1, changed);
    rig.mpu->written.clear();
    rig.send(2, 9);
    const Bytes sent = rig.mpu->data();
    EXPECT_EQ(Bytes(sent.begin() + 10, sent.begin() + 10 + record_size), changed);

    rig.mpu->written.clear();
    rig.w.lib.file.close();
    platform::locate(rig.w.screen, 25, 70);
    platform::print(rig.w.screen, "Sent to IB2");
    try {
        browser::send_current(shell::browser_context(rig.w), rig.w.midi, rig.w.console,
                              rig.w.audition);
        ADD_FAILURE() << "a send without its record went ahead";
    } catch (const platform::ProgramExit& e) {
        EXPECT_EQ(e.kind, platform::ProgramExit::Kind::general_error);
    }
    EXPECT_TRUE(rig.mpu->written.empty());
    EXPECT_EQ(rig.status(), "Sent to IB2");
}

TEST(SendPatch, RecordWithAnEightBitByteIsNotSent) {
    // A crafted library: one data byte with bit 7 set, which on the wire would be a status byte.
    Bytes bad(record_size, 0x10);
    bad[40] = 0x90;
    Rig rig({Bytes(record_size, 0), bad}, {1, 2});
    rig.send(1, 3);
    ASSERT_EQ(rig.status(), "Sent to IA4");
    rig.mpu->written.clear();
    rig.send(2, 3);
    EXPECT_TRUE(rig.mpu->written.empty()) << "nothing may reach the port";
    EXPECT_EQ(rig.status(), "Bad Patch  ");
    EXPECT_EQ(rig.status_attr() & 0x80, 0x80) << "a refusal blinks like a failed send";
    EXPECT_TRUE(rig.w.br.status_timer_on);
    EXPECT_EQ(rig.w.lib.sent_slot[1], 4) << "the marks stay as they were";
    EXPECT_EQ(rig.w.lib.sent_slot[2], 0);
}

TEST(SendPatch, InterfaceThatNeverAnswersEndsTheProgramDuringTheSend) {
    Rig rig;
    rig.mpu->on_command = [](std::uint8_t) { return std::vector<FakeMpu::Answer>{}; };
    try {
        rig.send(1, 0);
        ADD_FAILURE() << "returned";
    } catch (const midi::PortFailure& e) {
        EXPECT_EQ(e.reason, rig.mpu->failure_reason());
    }
    EXPECT_EQ(rig.status(), "Sending....");
    EXPECT_TRUE(rig.mpu->data().empty());
}

TEST(SendPatch, PortThatCannotBeOpenedEndsTheProgramWithTheReason) {
    Rig rig;
    rig.w.midi.port = nullptr;
    rig.w.midi.port_spec = "/nonexistent/corvane/midi";
    try {
        rig.send(1, 0);
        ADD_FAILURE() << "returned";
    } catch (const midi::PortFailure& e) {
        EXPECT_EQ(e.reason, "/nonexistent/corvane/midi: No such file or directory");
    }
}

} // namespace
