#include "midi/send.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "library/library.hpp"
#include "midi/k1_sysex.hpp"
#include "midi/mpu.hpp"
#include "midi/ports.hpp"

namespace midi {

namespace {

using k1::k1_group;
using k1::k1_machine;
using k1::kawai_id;
using k1::sysex_end;
using k1::sysex_start;
constexpr std::uint8_t one_patch_dump = k1::fn_one_dump;
constexpr std::size_t dump_size = k1::single_dump_size;

using k1::code_no_response;
using k1::code_written;
// A reply whose code byte is missing, or not one the K1 sends.
constexpr int code_bad_reply = -1;
// Other devices' SysEx messages looked past while waiting for the K1's answer.
constexpr int foreign_sysex_limit = 4;

struct Outcome {
    int code;
    const char* text; // 11 characters; none for a success, whose text names the slot
};
constexpr std::array<Outcome, 6> outcomes = {{
    {code_written, nullptr},
    {k1::code_write_error, "Write Error"},
    {k1::code_protected, "Protect On "},
    {k1::code_no_card, "No Card    "},
    {code_no_response, "No Response"},
    {code_bad_reply, "Bad Reply  "},
}};

MpuPort& link_port(Link& link) {
    if (!link.port) link.port = make_port(link.port_spec, link.baud);
    return *link.port;
}

using k1::channel_byte;

std::array<std::uint8_t, dump_size>
single_patch_dump(std::span<const std::uint8_t, library::patch_record_size> data, int channel,
                  int slot) {
    std::array<std::uint8_t, dump_size> d{};
    d[0] = sysex_start;
    d[1] = kawai_id;
    d[2] = channel_byte(channel);
    d[3] = one_patch_dump;
    d[4] = k1_group;
    d[5] = k1_machine;
    d[6] = static_cast<std::uint8_t>(slot / 64); // 0 internal memory, 1 card
    d[7] = static_cast<std::uint8_t>(slot % 64);
    for (std::size_t i = 0; i < data.size(); ++i) d[8 + i] = data[i];
    d[dump_size - 2] = k1::checksum(data.data(), data.size());
    d[dump_size - 1] = sysex_end;
    return d;
}

// What in a reply can belong to an answer: SysEx bytes, and data bytes no status byte has
// claimed. Real-time bytes (0xF8 and up: clock, active sensing) come anywhere, even inside the
// answer, and belong to no message. Channel messages (notes from a keyboard on a merge box, with
// running status) and system common messages are whole messages of another device.
std::vector<std::uint8_t> answer_bytes(const std::vector<std::uint8_t>& received) {
    std::vector<std::uint8_t> kept;
    bool claimed = false; // data bytes now belong to a channel or system common message
    for (std::uint8_t b : received) {
        if (b >= 0xF8) continue;
        if (b == sysex_start || b == sysex_end) {
            claimed = false;
            kept.push_back(b);
        } else if (b >= 0x80) {
            claimed = true;
        } else if (!claimed) {
            kept.push_back(b);
        }
    }
    return kept;
}

constexpr std::size_t no_header = static_cast<std::size_t>(-1);

// Where the K1's header F0 40 0n starts, or no_header.
std::size_t k1_header_at(const std::vector<std::uint8_t>& reply, int channel) {
    const std::uint8_t header[3] = {sysex_start, kawai_id, channel_byte(channel)};
    for (std::size_t i = 0; i + 3 <= reply.size(); ++i)
        if (reply[i] == header[0] && reply[i + 1] == header[1] && reply[i + 2] == header[2])
            return i;
    return no_header;
}

// The K1's header and its code byte are there.
bool holds_k1_answer(const std::vector<std::uint8_t>& received, int channel) {
    const std::vector<std::uint8_t> reply = answer_bytes(received);
    const std::size_t at = k1_header_at(reply, channel);
    return at != no_header && at + 3 < reply.size();
}

} // namespace

// The K1 answers F0 40 0n code ...; other devices on the same MIDI IN may have sent bytes first,
// so the header is searched for. Without one, the reply's third byte stands for the code, but
// only a refusal is believed from it: "written" is taken from the K1's own header alone.
int reply_code(const std::vector<std::uint8_t>& received, int channel) {
    const std::vector<std::uint8_t> reply = answer_bytes(received);
    if (reply.empty()) return code_no_response;
    const std::size_t at = k1_header_at(reply, channel);
    const bool header = at != no_header;
    const std::size_t code_at = header ? at + 3 : 2;
    if (code_at >= reply.size()) return code_bad_reply;
    const int code = reply[code_at];
    if (code == code_written && !header) return code_bad_reply;
    for (const Outcome& o : outcomes)
        if (o.code == code) return code;
    return code_bad_reply;
}

void send_program_change(Link& link, int program, int channel) {
    const std::uint8_t message[2] = {static_cast<std::uint8_t>(0xC0 | channel_byte(channel)),
                                     static_cast<std::uint8_t>(program & 0x7F)};
    mpu_write(link_port(link), message);
}

// A K1 single holds 7-bit values only. A byte with bit 7 set would end the dump early and reach
// the K1, and every device behind it, as a MIDI status byte: such a record is not sent.
std::optional<SendOutcome> refusal(PatchRecord data) {
    if (std::any_of(data.begin(), data.end(), [](std::uint8_t b) { return (b & 0x80) != 0; }))
        return SendOutcome{code_bad_reply, "Bad Patch  ", false};
    return std::nullopt;
}

SendOutcome send_patch(Link& link, PatchRecord data, int slot, int channel) {
    if (auto refused = refusal(data)) return *refused;

    MpuPort& port = link_port(link);
    mpu_enter_uart(port);
    // Another slot first, so that the program change after the dump is a real change and the
    // K1 plays the slot's new contents.
    send_program_change(link, slot == 0 ? 0x01 : 0x00, channel);
    const auto dump = single_patch_dump(data, channel, slot);
    mpu_write(port, dump);
    std::vector<std::uint8_t> reply = mpu_read_reply(port);
    // A reply collection ends at the first F7. When that closed another device's SysEx message,
    // the K1's answer may still be on its way behind it.
    for (int more = 0; more < foreign_sysex_limit && !reply.empty() && reply.back() == sysex_end &&
                       !holds_k1_answer(reply, channel);
         ++more) {
        const std::vector<std::uint8_t> next = mpu_read_reply(port);
        if (next.empty()) break;
        reply.insert(reply.end(), next.begin(), next.end());
    }

    SendOutcome outcome{reply_code(reply, channel), {}, false};
    for (const Outcome& o : outcomes) {
        if (o.code != outcome.code) continue;
        outcome.status = o.text ? o.text : "Sent to " + library::slot_text(slot);
    }
    outcome.written = outcome.code == code_written;

    send_program_change(link, slot, channel);
    mpu_reset(port);
    return outcome;
}

} // namespace midi
