#include "midi/send.hpp"

#include <algorithm>

#include "midi/mpu.hpp"
#include "midi/ports.hpp"

namespace midi {

namespace {

// Other devices' SysEx messages looked past while waiting for the K1's answer.
constexpr int foreign_sysex_limit = 4;

// The K1's answer to what was just written. A reply collection ends at the first F7; when that
// closed another device's SysEx message, the K1's answer may still be on its way behind it.
int collect_answer(MpuPort& port, int channel) {
    std::vector<std::uint8_t> reply = mpu_read_reply(port);
    for (int more = 0; more < foreign_sysex_limit && !reply.empty() &&
                       reply.back() == k1::sysex_end && !k1::holds_answer(reply, channel);
         ++more) {
        const std::vector<std::uint8_t> next = mpu_read_reply(port);
        if (next.empty()) break;
        reply.insert(reply.end(), next.begin(), next.end());
    }
    return reply_code(reply, channel);
}

SendOutcome outcome_of(int code, int slot) {
    const Answer& a = answer_for(code);
    return {code, status_text(a, slot), a.slot == SlotState::written};
}

// One dump and its answer, between UART mode and the reset that ends every exchange.
int exchange(Link& link, std::span<const std::uint8_t> dump, int select_before, int select_after) {
    MpuPort& port = port_of(link);
    mpu_enter_uart(port);
    if (select_before >= 0) mpu_write(port, k1::program_change(select_before, link.channel));
    mpu_write(port, dump);
    const int code = collect_answer(port, link.channel);
    if (select_after >= 0) mpu_write(port, k1::program_change(select_after, link.channel));
    mpu_reset(port);
    return code;
}

// The K1's answer to a block: the first of its answers on the channel within `wait` after the
// wire is free. Other devices' messages are passed over, and so is "no card" for the internal
// memory; time stopped is not counted. Each reply collection ends at an F7 or after its budget.
int await_block_answer(MpuPort& port, int channel, bool on_card, MpuPort::Clock::duration wait) {
    auto deadline = std::max(port.now(), port.wire_free) + wait;
    StoppedTime stopped(port);
    std::vector<std::uint8_t> pending;
    for (;;) {
        deadline += stopped.since_last_look();
        if (port.now() >= deadline) break;
        const std::vector<std::uint8_t> next = mpu_read_reply(port);
        pending.insert(pending.end(), next.begin(), next.end());
        if (pending.empty() || pending.back() != k1::sysex_end) continue;
        // Only a code the K1 sends ends the wait; anything else is another device's, or no
        // answer to this block.
        const int code = reply_code(pending, channel);
        if (k1::holds_answer(pending, channel) && code >= k1::code_written &&
            code < k1::code_no_response &&
            (on_card || code != k1::code_no_card))
            return code;
        pending.clear();
    }
    return pending.empty() ? k1::code_no_response : code_bad_reply;
}

} // namespace

SendOutcome send_dump(Link& link, std::span<const std::uint8_t> dump,
                      const k1::DumpTarget& target) {
    using Kind = k1::DumpTarget::Kind;
    // The status names a single's slot, or the first slot of a block of singles.
    auto outcome = [&](int code) {
        if (!target.bank.of_multis()) return outcome_of(code, target.number);
        const Answer& a = answer_for(code);
        return SendOutcome{code, a.status ? a.status : "Sent to " + target.name(),
                           a.slot == SlotState::written};
    };
    if (target.kind != Kind::block) return outcome(exchange(link, dump, -1, -1));
    MpuPort& port = port_of(link);
    mpu_enter_uart(port);
    mpu_write(port, dump);
    const int code = await_block_answer(port, link.channel, target.bank.on_card(),
                                        block_store_wait);
    mpu_reset(port);
    return outcome(code);
}

MpuPort& port_of(Link& link) {
    if (!link.port) link.port = make_port(link.port_spec, link.baud);
    link.port->byte_gap = link.gap;
    return *link.port;
}

std::chrono::steady_clock::time_point play(Link& link, std::span<const std::uint8_t> message) {
    MpuPort& port = port_of(link);
    mpu_enter_uart(port);
    mpu_write(port, message);
    mpu_reset(port);
    return port.wire_free;
}

std::chrono::steady_clock::time_point wire_free(const Link& link) {
    return link.port ? link.port->wire_free : std::chrono::steady_clock::time_point{};
}

std::optional<SendOutcome> refusal(RecordView data) {
    if (k1::first_status_byte(data.data(), data.size()) >= 0)
        return SendOutcome{code_bad_patch, answer_for(code_bad_patch).status, false};
    return std::nullopt;
}

SendOutcome send_patch(Link& link, RecordView data, int slot, ProgramChanges changes) {
    if (auto refused = refusal(data)) return *refused;
    const bool select = changes == ProgramChanges::around;
    const int code = exchange(link, k1::single_dump(data, slot, link.channel),
                              select ? (slot == 0 ? 1 : 0) : -1, select ? slot : -1);
    return outcome_of(code, slot);
}

SendOutcome send_bank(Link& link, const k1::Bank& bank,
                      std::span<const library::PatchRecord, k1::block_patches> records) {
    for (const library::PatchRecord& r : records)
        if (auto refused = refusal(r)) return *refused;
    return send_dump(link, k1::block_dump(records, bank, link.channel),
                     {k1::DumpTarget::Kind::block, bank, bank.first_slot});
}

} // namespace midi
