#include "midi/mpu.hpp"

#include <gtest/gtest.h>

#include "midi/fake_mpu.hpp"
#include "midi/port_failure.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeMpu;
using Bytes = std::vector<std::uint8_t>;

// Runs f, which must end the program with the MIDI-interface failure exit.
template <class F> void expect_mpu_failure(F f, const std::string& reason) {
    try {
        f();
        ADD_FAILURE() << "returned instead of ending the program";
    } catch (const midi::PortFailure& e) {
        EXPECT_EQ(e.reason, reason);
    }
}

TEST(MpuCommand, AnswersDecideTheAcknowledgement) {
    struct Case {
        const char* what;
        std::vector<FakeMpu::Answer> answer;
        bool acknowledged;
        FakeMpu::duration lasts; // how long the command keeps the driver
    };
    const Case cases[] = {
        {"0xFE, then silence", {{50us, 0xFE}}, true, 100ms},
        {"silence", {}, false, 100ms},
        {"0xE0 ends the collection at once", {{50us, 0xE0}}, false, 50us},
        {"0xE0 after 0xFE", {{50us, 0xFE}, {2ms, 0xE0}}, false, 2ms},
        {"another byte after 0xFE", {{50us, 0xFE}, {30ms, 0x12}}, false, 100ms},
        {"0xFE after the budget", {{101ms, 0xFE}}, false, 100ms},
        {"0xFE after other bytes", {{50us, 0x90}, {80us, 0xFE}}, true, 100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMpu mpu;
        mpu.on_command = [&](std::uint8_t) { return c.answer; };
        const auto start = mpu.t;
        EXPECT_EQ(midi::mpu_command(mpu, 0xFF), c.acknowledged);
        EXPECT_EQ(mpu.t - start, c.lasts);
        EXPECT_EQ(mpu.commands(), Bytes{0xFF});
    }
}

TEST(MpuCommand, InputWaitingBeforeTheCommandIsDiscarded) {
    FakeMpu mpu;
    mpu.on_command = [](std::uint8_t) { return std::vector<FakeMpu::Answer>{}; };
    // An acknowledgement left over from earlier must not count for this command.
    mpu.arrive(0us, 0xFE);
    EXPECT_FALSE(midi::mpu_command(mpu, 0xFF));

    mpu.on_command = [](std::uint8_t) { return std::vector<FakeMpu::Answer>{{50us, 0xFE}}; };
    mpu.arrive(0us, Bytes{0x90, 0x40, 0x7F}, 0us);
    EXPECT_TRUE(midi::mpu_command(mpu, 0xFF));
    EXPECT_EQ(mpu.pending(), 0u);
}

TEST(MpuReset, UsesAttemptsUntilAcknowledged) {
    FakeMpu mpu;
    int resets = 0;
    mpu.on_command = [&](std::uint8_t) {
        return ++resets == 2 ? std::vector<FakeMpu::Answer>{{50us, 0xFE}}
                             : std::vector<FakeMpu::Answer>{};
    };
    midi::mpu_reset(mpu);
    EXPECT_EQ(mpu.commands(), (Bytes{0xFF, 0xFF}));

    FakeMpu healthy;
    midi::mpu_reset(healthy);
    EXPECT_EQ(healthy.commands(), Bytes{0xFF});
}

TEST(MpuReset, FourUnansweredResetsEndTheProgram) {
    FakeMpu mpu;
    mpu.on_command = [](std::uint8_t) { return std::vector<FakeMpu::Answer>{}; };
    expect_mpu_failure([&] { midi::mpu_reset(mpu); }, mpu.failure_reason());
    EXPECT_EQ(mpu.commands(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(MpuEnterUart, HealthyInterfaceTakesOneResetAndOneUartCommand) {
    FakeMpu mpu;
    midi::mpu_enter_uart(mpu);
    EXPECT_EQ(mpu.commands(), (Bytes{0xFF, 0x3F}));
}

TEST(MpuEnterUart, EachRefusalIsFollowedByAFullReset) {
    auto refusing = [](int refusals) {
        auto m = std::make_unique<FakeMpu>();
        auto count = std::make_shared<int>(0);
        m->on_command = [count, refusals](std::uint8_t c) {
            if (c == 0x3F && (*count)++ < refusals) return std::vector<FakeMpu::Answer>{};
            return std::vector<FakeMpu::Answer>{{50us, 0xFE}};
        };
        return m;
    };
    auto twice = refusing(2);
    midi::mpu_enter_uart(*twice);
    EXPECT_EQ(twice->commands(), (Bytes{0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F}));

    auto never = refusing(1000);
    expect_mpu_failure([&] { midi::mpu_enter_uart(*never); }, never->failure_reason());
    EXPECT_EQ(never->commands(), (Bytes{0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF}));
}

TEST(MpuWrite, DiscardsInputAndSendsBytesInOrder) {
    FakeMpu mpu;
    mpu.arrive(0us, Bytes{0xF8, 0xF8}, 0us);
    midi::mpu_write(mpu, Bytes{});
    EXPECT_TRUE(mpu.data().empty());
    EXPECT_EQ(mpu.pending(), 0u);

    // A byte arriving while a string goes out is flushed, never kept for the reply.
    mpu.on_data = [&](std::uint8_t b) {
        if (b == 0x02) mpu.arrive(0us, 0xFE);
    };
    midi::mpu_write(mpu, Bytes{0x01, 0x02, 0x03});
    EXPECT_EQ(mpu.data(), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_TRUE(midi::mpu_read_reply(mpu).empty());
}

TEST(MpuWrite, InterfaceThatTakesNoByteForASecondIsDead) {
    FakeMpu mpu;
    mpu.output_dead = true;
    const auto start = mpu.t;
    expect_mpu_failure([&] { midi::mpu_write(mpu, Bytes{0xC0, 0x00}); }, mpu.failure_reason());
    EXPECT_EQ(mpu.t - start, 1s);
    EXPECT_TRUE(mpu.data().empty());
}

TEST(MpuReadReply, CollectsWithinOneSharedBudget) {
    struct Case {
        const char* what;
        std::vector<std::pair<FakeMpu::duration, std::uint8_t>> input;
        Bytes reply;
        FakeMpu::duration lasts;
    };
    const Case cases[] = {
        {"nothing arrives", {}, {}, 100ms},
        {"a whole answer",
         {{2ms, 0xF0},
          {2ms, 0x40},
          {2ms, 0x00},
          {2ms, 0x40},
          {2ms, 0x00},
          {2ms, 0x03},
          {3ms, 0xF7}},
         {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7},
         3ms},
        {"no 0xF7", {{10ms, 0xF0}, {20ms, 0x40}}, {0xF0, 0x40}, 100ms},
        {"stray bytes before the header and after 0xF7",
         {{1ms, 0xFE}, {1ms, 0x90}, {5ms, 0xF0}, {6ms, 0xF7}, {7ms, 0x12}},
         {0xFE, 0x90, 0xF0, 0xF7},
         6ms},
        // With a budget per byte both would arrive in time; one budget covers the whole reply.
        {"the budget is shared", {{60ms, 0xF0}, {120ms, 0xF7}}, {0xF0}, 100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMpu mpu;
        for (auto [at, b] : c.input) mpu.arrive(at, b);
        const auto start = mpu.t;
        EXPECT_EQ(midi::mpu_read_reply(mpu), c.reply);
        EXPECT_EQ(mpu.t - start, c.lasts);
    }
}

TEST(MpuWireClock, BudgetStartsWhenTheLastByteHasLeft) {
    // 99 bytes take 31.68 ms on the wire; a K1 thinking 90 ms answers within the budget only
    // when the budget is not spent while the dump is still going out.
    for (auto [think, answered] : {std::pair{90ms, true}, std::pair{101ms, false}}) {
        FakeMpu mpu;
        const auto start = mpu.t;
        midi::mpu_write(mpu, Bytes(99, 0x00));
        EXPECT_EQ(mpu.wire_free - start, 99 * 320us);
        mpu.arrive(99 * 320us + think, 0xF7);
        EXPECT_EQ(midi::mpu_read_reply(mpu).size(), answered ? 1u : 0u) << think.count();
    }
}

TEST(MpuWireClock, CountsFromWhenTheWireWasLastFree) {
    FakeMpu mpu;
    const auto start = mpu.t;
    midi::mpu_write(mpu, Bytes{0xC0, 0x00});
    EXPECT_EQ(mpu.wire_free, start + 640us);
    mpu.t += 50ms; // the wire has long been idle
    midi::mpu_write(mpu, Bytes{0xC0});
    EXPECT_EQ(mpu.wire_free, mpu.t + 320us);
}

TEST(MpuWireClock, NothingThatArrivesWhileTheDumpIsOnTheWireIsTheReply) {
    // 99 bytes leave over 31.68 ms. Another device's SysEx, a K1-looking answer and a note all
    // come while they do; the K1's own answer comes 2 ms after the last byte has left.
    const Bytes k1_answer = {0xF0, 0x40, 0x00, 0x40, 0x00, 0x03, 0xF7};
    const std::vector<Bytes> traffic = {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
                                        {0xF0, 0x40, 0x00, 0x43, 0x00, 0x03, 0xF7},
                                        {0x90, 0x3C, 0x40}};
    for (const Bytes& t : traffic) {
        FakeMpu mpu;
        const auto start = mpu.t;
        midi::mpu_write(mpu, Bytes(99, 0x00));
        // Written at once; the traffic lands after 5 ms, while the write is still on the wire.
        mpu.arrive(5ms, t, 320us);
        mpu.arrive(99 * 320us + 2ms, k1_answer, 320us);
        EXPECT_EQ(midi::mpu_read_reply(mpu), k1_answer);
        EXPECT_LT(mpu.t - start, 99 * 320us + 5ms);
    }
    // A byte that comes just as the last one has left may be the K1's.
    FakeMpu mpu;
    midi::mpu_write(mpu, Bytes(2, 0x00));
    mpu.arrive(640us - 1us, Bytes{0x12, 0xF7}, 1us);
    EXPECT_EQ(midi::mpu_read_reply(mpu), Bytes{0xF7});
}

TEST(MpuFlood, EveryCallEndsInTimeAndMemory) {
    using midi::mpu_call_limit;
    using midi::mpu_input_limit;
    // A port faster than any cable: each read of the endless byte takes `spacing`.
    struct Case {
        const char* what;
        std::uint8_t byte;
        FakeMpu::duration spacing;
    };
    const Case cases[] = {
        {"clock bytes, instantly", 0xF8, 0us},
        {"zeros, a microsecond apart", 0x00, 1us},
        {"data bytes at three times MIDI speed", 0x12, 100us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMpu mpu;
        mpu.flood = c.byte;
        mpu.flood_spacing = c.spacing;

        midi::mpu_flush_input(mpu);
        EXPECT_LE(mpu.flood_read, static_cast<long>(mpu_input_limit));

        mpu.flood_read = 0;
        auto start = mpu.t;
        const Bytes reply = midi::mpu_read_reply(mpu);
        EXPECT_LE(reply.size(), mpu_input_limit);
        EXPECT_LE(mpu.t - start, mpu_call_limit);
        EXPECT_LE(mpu.flood_read, static_cast<long>(mpu_input_limit));

        // A command collection against it: heard out no longer than the limit, and not taken
        // for an acknowledgement.
        start = mpu.t;
        if (c.spacing > 0us) {
            EXPECT_FALSE(midi::mpu_command(mpu, 0xFF));
            EXPECT_LE(mpu.t - start, mpu_call_limit + mpu_input_limit * c.spacing);
        }

        // After a write, too: the wire time is waited out (reading and discarding), then the
        // call's own time.
        if (c.spacing > 0us) {
            midi::mpu_write(mpu, Bytes(10, 0x00));
            start = std::max(mpu.t, mpu.wire_free);
            const Bytes after = midi::mpu_read_reply(mpu);
            EXPECT_LE(after.size(), mpu_input_limit);
            EXPECT_LE(mpu.t - start, mpu_call_limit + c.spacing);
        }
    }
}

TEST(MpuFlood, ACableFullOfTrafficUsesTheBudgetInItsGaps) {
    // At MIDI speed there is a gap before every byte; the budget runs in the gaps, as on the
    // MPU-401, so the reply ends after about 0.1 s, well before the time limit.
    FakeMpu mpu;
    mpu.arrive(0us, Bytes(2000, 0xFE), 320us);
    const auto start = mpu.t;
    const Bytes reply = midi::mpu_read_reply(mpu);
    EXPECT_LE(mpu.t - start, 101ms);
    EXPECT_GE(mpu.t - start, 99ms);
    EXPECT_NEAR(static_cast<double>(reply.size()), 100000.0 / 320, 2);
}

} // namespace
