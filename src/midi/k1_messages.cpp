/*
 * Builds the K1's SysEx messages as byte vectors and judges the ones that come back. Outgoing
 * dumps and requests start from one six-byte opening, to which a memory and a number byte are
 * added; the machine ID request is shorter and built by hand. The checks build the same header
 * again and compare it with the received bytes, so both directions share one layout. A dump's
 * frame is checked before its records, because the record checks index by fixed offsets and rely
 * on the exact length. For a dump of unknown origin, dump_target comes first and its result goes
 * to dump_problem. Replies are stripped of other devices' bytes before a code is looked for.
 */
#include "midi/k1_messages.hpp"

#include <algorithm>
#include <iterator>

#include "library/library.hpp"
#include "library/multi_layout.hpp"
#include "midi/answers.hpp"

namespace midi::k1 {

namespace {

// A patch and its checksum inside a block dump.
constexpr int block_record_size = single_size + 1;

// Made whole at once: a vector of three grown by insert trips GCC 12's -Warray-bounds at -O3.
Bytes opened(int channel, std::uint8_t function) {
    const auto h = header(channel);
    return {h[0], h[1], h[2], function, k1_group, k1_machine};
}

// The checksum covers only the record just appended, not the header or the records before it.
void put_record(Bytes& out, std::span<const std::uint8_t> data) {
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(checksum(data.data(), data.size()));
}

// The memory and number bytes closing the header of a slot's message: the card (memory 1)
// numbers its singles 0-63 like the internal memory.
void put_slot(Bytes& out, int slot) {
    // Slot 70 gives memory 70 / 64 = 1 and number 70 % 64 = 6. A slot outside 0..127 is not caught
    // here.
    out.push_back(static_cast<std::uint8_t>(slot / memory_slots));
    out.push_back(static_cast<std::uint8_t>(slot % memory_slots));
}

// Why a dump `dump` is not the whole `size`-byte message opening with `head`, or "".
std::string frame_problem(const Bytes& dump, const Bytes& head, std::size_t size,
                          const std::string& what, int channel) {
    // The header is judged before the length, so another device's message is reported as such and
    // not as a wrong size. The size test on the left keeps std::equal from reading past the end of
    // a short dump.
    if (dump.size() < head.size() || !std::equal(head.begin(), head.end(), dump.begin()))
        return "its header is not that of " + what + " on channel " + std::to_string(channel);
    // The receiver stops one byte past a dump's length: a longer one is only known to be longer,
    // not by how much.
    if (dump.size() > size)
        return "more than " + std::to_string(size) + " bytes (no F7 where it should end)";
    // Callers read records at fixed offsets with no bounds check of their own; passing this exact
    // length test is what allows it.
    if (dump.size() != size)
        return std::to_string(dump.size()) + " bytes instead of " + std::to_string(size);
    if (dump.back() != sysex_end) return "it does not end with F7";
    return {};
}

// A record of `size` data bytes and its checksum as they lie in a dump: every byte a data byte,
// the sum right.
bool sound_record(const std::uint8_t* at, int size = single_size) {
    // `at` must have size + 1 readable bytes. The scan for status bytes takes in the checksum byte
    // at[n] too, so 88 bytes are looked at for a single and 76 for a multi.
    const auto n = static_cast<std::size_t>(size);
    return first_status_byte(at, n + 1) < 0 && checksum(at, n) == at[n];
}

// The memory and number bytes of multi 0..63's one dump or request: multis follow the 64
// singles of their memory.
void put_multi(Bytes& out, int multi) {
    out.push_back(static_cast<std::uint8_t>(multi / library::multi::per_memory));
    // Multi 40 lies on the card: 40 / 32 = 1 is the memory, and 64 + 40 % 32 = 72 the number.
    out.push_back(static_cast<std::uint8_t>(first_multi_number + multi % library::multi::per_memory));
}

// A one dump of single or multi: the header closed by `place` (put_slot or put_multi), the
// data, its checksum, F7.
template <class Place> Bytes one_dump(std::span<const std::uint8_t> data, Place place, int channel) {
    // Six bytes are laid down here and `place` must add exactly two, or the data would not start
    // at header_size. The 2 in the reserve is for the checksum and F7.
    Bytes out = opened(channel, fn_one_dump);
    out.reserve(header_size + data.size() + 2);
    place(out);
    put_record(out, data);
    out.push_back(sysex_end);
    return out;
}

} // namespace

std::vector<Bank> banks_holding(int first, int count) {
    std::vector<Bank> out;
    for (int s = first / block_patches * block_patches; s < first + count; s += block_patches)
        out.push_back(bank_of(s));
    return out;
}

Bytes single_dump(RecordView data, int slot, int channel) {
    return one_dump(data, [slot](Bytes& out) { put_slot(out, slot); }, channel);
}

// Joins the records into one run without checksums; the overload below cuts it up again and adds
// them.
Bytes block_dump(std::span<const library::PatchRecord, block_patches> records, const Bank& bank,
                 int channel) {
    Bytes data;
    data.reserve(block_patches * single_size);
    for (const library::PatchRecord& r : records) data.insert(data.end(), r.begin(), r.end());
    return block_dump(bank, data, channel);
}

// The number of records is not checked: 32 are needed to reach dump_size(bank), and a leftover
// shorter than a record is left out. For a multi block, 32 x 75 = 2,400 data bytes become 8 + 32 x
// 76 + 1 = 2,441.
Bytes block_dump(const Bank& bank, std::span<const std::uint8_t> records, int channel) {
    Bytes out = opened(channel, fn_block_dump);
    const auto size = static_cast<std::size_t>(record_size(bank));
    out.reserve(static_cast<std::size_t>(dump_size(bank)));
    out.insert(out.end(), {bank.memory, bank.block});
    for (std::size_t i = 0; i + size <= records.size(); i += size)
        put_record(out, records.subspan(i, size));
    out.push_back(sysex_end);
    return out;
}

Bytes multi_dump(MultiView data, int multi, int channel) {
    return one_dump(data, [multi](Bytes& out) { put_multi(out, multi); }, channel);
}

Bytes multi_request(int multi, int channel) {
    Bytes out = opened(channel, fn_one_request);
    put_multi(out, multi);
    out.push_back(sysex_end);
    return out;
}

// In a block of multis first_slot counts multis, not slots, so the same sum names either kind:
// record 3 of CARD multis is multi 35.
std::string record_text(const Bank& b, int i) {
    return b.of_multis() ? library::multi::multi_text(b.first_slot + i)
                         : library::slot_text(b.first_slot + i);
}

Bytes patch_request(int slot, int channel) {
    Bytes out = opened(channel, fn_one_request);
    put_slot(out, slot);
    out.push_back(sysex_end);
    return out;
}

Bytes block_request(const Bank& bank, int channel) {
    Bytes out = opened(channel, fn_block_request);
    out.push_back(bank.memory);
    out.push_back(bank.block);
    out.push_back(sysex_end);
    return out;
}

// This request carries no group and machine bytes, which is why it does not start from opened().
Bytes id_request(int channel) {
    const auto h = header(channel);
    return {h[0], h[1], h[2], fn_id_request, sysex_end};
}

// Masking with 0x7F keeps the program a data byte, so a value out of range wraps instead of
// becoming a status byte. Program 5 on channel 3 is C2 05.
std::array<std::uint8_t, 2> program_change(int program, int channel) {
    return {static_cast<std::uint8_t>(0xC0 | channel_byte(channel)),
            static_cast<std::uint8_t>(program & 0x7F)};
}

// Velocity has to stay in 1..127: MIDI reads a note-on with velocity 0 as a note-off, and the mask
// turns 128 into just that.
std::array<std::uint8_t, 3> note_on(int key, int velocity, int channel) {
    return {static_cast<std::uint8_t>(0x90 | channel_byte(channel)),
            static_cast<std::uint8_t>(key & 0x7F), static_cast<std::uint8_t>(velocity & 0x7F)};
}

std::array<std::uint8_t, 3> note_off(int key, int channel) {
    return {static_cast<std::uint8_t>(0x80 | channel_byte(channel)),
            static_cast<std::uint8_t>(key & 0x7F), 0x00};
}

// The size test must come first, as it guards the indexes after it. The channel and function bytes
// are not looked at, so a match does not yet mean a dump.
bool is_k1_message(std::span<const std::uint8_t> m) {
    return m.size() >= 6 && m[0] == sysex_start && m[1] == kawai_id && m[4] == k1_group &&
           m[5] == k1_machine;
}

bool opens_with_header(std::span<const std::uint8_t> message, int channel) {
    const auto h = header(channel);
    return message.size() >= h.size() && std::equal(h.begin(), h.end(), message.begin());
}

std::optional<std::size_t> header_at(std::span<const std::uint8_t> bytes, int channel) {
    const auto h = header(channel);
    const auto at = std::search(bytes.begin(), bytes.end(), h.begin(), h.end());
    if (at == bytes.end()) return std::nullopt;
    return static_cast<std::size_t>(at - bytes.begin());
}

// The order of the tests matters. Real-time bytes go first, because they are also 0x80 or above
// and would otherwise claim the data bytes after them, cutting a SysEx answer short. From 90 3C 40
// 3E 40 F0 40 00 42 F7 the note and its running-status pair are dropped and F0 40 00 42 F7 is
// kept.
Bytes answer_bytes(const Bytes& received) {
    Bytes kept;
    // Starts false, so data bytes at the very beginning are kept: nothing received shows that they
    // belong to another device.
    bool claimed = false; // data bytes now belong to a channel or system common message
    for (std::uint8_t b : received) {
        if (is_real_time(b)) continue;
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

bool holds_answer(const Bytes& received, int channel) {
    const Bytes reply = answer_bytes(received);
    const auto at = header_at(reply, channel);
    // The header alone is not enough; the byte at offset 3 behind it must have arrived as well.
    return at && *at + 3 < reply.size();
}

// The seven bytes must stand together once real-time bytes are removed. The search allows other
// messages before and after them.
bool is_id_answer(const Bytes& received, int channel) {
    Bytes clean;
    std::copy_if(received.begin(), received.end(), std::back_inserter(clean),
                 [](std::uint8_t b) { return !is_real_time(b); });
    Bytes answer = opened(channel, fn_id_answer);
    answer.push_back(sysex_end);
    return std::search(clean.begin(), clean.end(), answer.begin(), answer.end()) != clean.end();
}

bool is_answer_message(std::span<const std::uint8_t> message, int channel) {
    return opens_with_header(message, channel) && message.size() >= 4 &&
           message[3] >= first_answer_code && message[3] <= last_answer_code;
}

// Record i of singles starts at 8 + i x 88, so the last one starts at 2,736, has its checksum at
// 2,823 and is followed by F7 at 2,824. The frame check has to pass first, or the loop could read
// beyond the dump. A status byte inside a record is also reported as a failed checksum. Only the
// first bad record is named: with records 0 and 4 bad in INT I, the text is "patch IA1 and 1 more
// fail their checksums".
std::string block_problem(const Bytes& dump, const Bank& b, int channel) {
    Bytes head = opened(channel, fn_block_dump);
    head.insert(head.end(), {b.memory, b.block});
    if (std::string p = frame_problem(dump, head, static_cast<std::size_t>(dump_size(b)), b.name,
                                      channel);
        !p.empty())
        return p;
    std::vector<std::string> bad;
    const int size = record_size(b);
    for (int i = 0; i < block_patches; ++i)
        if (!sound_record(dump.data() + header_size + i * (size + 1), size))
            bad.push_back(record_text(b, i));
    if (bad.empty()) return {};
    std::string text = "patch " + bad[0];
    if (bad.size() > 1) text += " and " + std::to_string(bad.size() - 1) + " more";
    return text + (bad.size() > 1 ? " fail their checksums" : " fails its checksum");
}

std::string single_problem(const Bytes& dump, int slot, int channel) {
    Bytes head = opened(channel, fn_one_dump);
    put_slot(head, slot);
    if (std::string p =
            frame_problem(dump, head, single_dump_size, library::slot_text(slot), channel);
        !p.empty())
        return p;
    if (!sound_record(dump.data() + header_size)) return "it fails its checksum";
    return {};
}

// The result is a view into `dump`, valid only while that vector lives and keeps its storage. The
// step is fixed at 88 bytes, so a multi block needs the overload that takes the bank.
RecordView block_record(const Bytes& dump, int i) {
    return RecordView(dump.data() + header_size + i * block_record_size, single_size);
}

// The step follows the kind of block: record 1 of a multi block starts at 8 + 76 = 84. This too is
// a view into `dump`.
std::span<const std::uint8_t> block_record(const Bytes& dump, const Bank& b, int i) {
    const int size = record_size(b);
    return {dump.data() + header_size + i * (size + 1), static_cast<std::size_t>(size)};
}

// Singles and multis share the one-dump function byte; the number byte, 64 to 95 here, is what
// tells them apart in the header comparison.
std::string multi_problem(const Bytes& dump, int multi, int channel) {
    Bytes head = opened(channel, fn_one_dump);
    put_multi(head, multi);
    if (std::string p = frame_problem(dump, head, multi_dump_size,
                                      "multi " + library::multi::multi_text(multi), channel);
        !p.empty())
        return p;
    if (!sound_record(dump.data() + header_size, multi_size)) return "it fails its checksum";
    return {};
}

Bytes on_channel(std::span<const std::uint8_t> dump, int channel) {
    Bytes out(dump.begin(), dump.end());
    // A dump too short to have a channel byte is returned unchanged.
    if (out.size() > 2) out[2] = channel_byte(channel);
    return out;
}

std::string DumpTarget::name() const {
    switch (kind) {
    case Kind::block:
        break;
    case Kind::single:
        return library::slot_text(number);
    case Kind::multi:
        return "multi " + library::multi::multi_text(number);
    }
    return bank.name;
}

// Reads only the eight header bytes; length, checksums and F7 are left to dump_problem. Function
// 20 with memory 1 and number 69 is multi 1 x 32 + 69 - 64 = 37, in CARD multis. Numbers above 95
// in a one dump match no branch and give nothing.
std::optional<DumpTarget> dump_target(std::span<const std::uint8_t> m) {
    if (m.size() < header_size || !is_k1_message(m) || m[6] > 1) return std::nullopt;
    const int memory = m[6], number = m[7];
    DumpTarget t;
    if (m[3] == fn_one_dump && number < first_multi_number) {
        t.kind = DumpTarget::Kind::single;
        t.number = memory * memory_slots + number;
        t.bank = bank_of(t.number);
    } else if (m[3] == fn_one_dump && number <= last_multi_number) {
        t.kind = DumpTarget::Kind::multi;
        t.number = memory * library::multi::per_memory + number - first_multi_number;
        t.bank = multi_bank_of(t.number);
    } else if (m[3] == fn_block_dump &&
               (number == block_upper_singles || number == block_lower_singles)) {
        // The comparison adds 0 or 1, following the order of `banks`: memory 1 with the lower
        // singles gives 1 x 2 + 1 = 3, CARD e.
        t.bank = banks[static_cast<std::size_t>(memory * 2 + (number == block_lower_singles))];
        t.number = t.bank.first_slot;
    } else if (m[3] == fn_block_dump && number == block_multis) {
        t.bank = multi_banks[static_cast<std::size_t>(memory)];
        t.number = t.bank.first_slot;
    } else {
        return std::nullopt;
    }
    return t;
}

std::string dump_problem(const Bytes& m, const DumpTarget& t) {
    // dump_target has seen a K1's header: its channel byte is read as it stands.
    const int channel = (m[2] & 0x0F) + 1;
    switch (t.kind) {
    case DumpTarget::Kind::block:
        break;
    case DumpTarget::Kind::single:
        return single_problem(m, t.number, channel);
    case DumpTarget::Kind::multi:
        return multi_problem(m, t.number, channel);
    }
    return block_problem(m, t.bank, channel);
}

} // namespace midi::k1

namespace midi {

int reply_code(const std::vector<std::uint8_t>& received, int channel) {
    const k1::Bytes reply = k1::answer_bytes(received);
    if (reply.empty()) return k1::code_no_response;
    const auto at = k1::header_at(reply, channel);
    // With the header F0 40 00 at position 0, the code is byte 3. Without one, a reply of 40 00 42
    // F7 yields 42 from byte 2.
    const std::size_t code_at = at ? *at + 3 : 2;
    if (code_at >= reply.size()) return code_bad_reply;
    const int code = reply[code_at];
    // Taking 40 from a reply with no header would report a write as done on the strength of a byte
    // that may be another device's.
    if (code == k1::code_written && !at) return code_bad_reply;
    // Only a code of the table is an answer; code_bad_patch is never a byte.
    if (code < k1::first_answer_code || answer_for(code).code != code) return code_bad_reply;
    return code;
}

} // namespace midi
