/*
 * Builds K1 SysEx dumps from single-patch records and tests a record's bytes against the K1's
 * value ranges. Both builders make the same shape: an 8-byte header, each record followed by its
 * own checksum, then the end byte. A channel or slot that cannot be addressed throws
 * std::invalid_argument. The range check runs from a table, with separate tests for the name, the
 * poly mode bits and the tuning bytes, and collects problems without changing the record.
 */
#include "k1.hpp"

#include <stdexcept>

namespace corvlib {

namespace {

// The channel is tested before anything is appended, so a refused one leaves `out` as it was.
// Channels count from 1 here; channel_byte gives the byte for the wire.
void header(std::vector<std::uint8_t>& out, int channel, std::uint8_t function, int memory,
            int number) {
    if (channel < 1 || channel > 16) throw std::invalid_argument("MIDI channel outside 1-16");
    out.insert(out.end(),
               {sysex_start, kawai_id, channel_byte(channel), function, k1_group, k1_machine,
                static_cast<std::uint8_t>(memory), static_cast<std::uint8_t>(number)});
}

// The checksum covers this record alone. The bytes are copied as they are and must stay below
// 0x80, since a set top bit marks a status byte in MIDI.
void put_single(std::vector<std::uint8_t>& out, const Single& p) {
    out.insert(out.end(), p.begin(), p.end());
    out.push_back(k1_checksum(p.data(), p.size()));
}

} // namespace

// The slot splits into memory and number: slot 70 gives memory 70 / 64 = 1 and number 70 % 64 = 6.
std::vector<std::uint8_t> one_single_dump(const Single& patch, int slot, int channel) {
    if (slot < 0 || slot > 127) throw std::invalid_argument("K1 slot outside 0-127");
    std::vector<std::uint8_t> out;
    out.reserve(single_dump_size);
    // The card (memory 1) numbers its singles 0-63 like the internal memory.
    header(out, channel, fn_one_dump, slot / 64, slot % 64);
    put_single(out, patch);
    out.push_back(sysex_end);
    return out;
}

// `patches` must point to block_patches records in slot order. Base 96 gives memory 1 and block
// 32, which is 0x20.
std::vector<std::uint8_t> block_single_dump(const Single* patches, int slot_base, int channel) {
    if (slot_base < 0 || slot_base > 96 || slot_base % 32 != 0)
        throw std::invalid_argument("block dump must start at slot 0, 32, 64 or 96");
    std::vector<std::uint8_t> out;
    out.reserve(block_dump_size);
    // Block 0x00 holds the upper-case banks (A-D), 0x20 the lower-case ones.
    header(out, channel, fn_block_dump, slot_base / 64, slot_base % 64);
    for (int i = 0; i < block_patches; ++i) put_single(out, patches[i]);
    out.push_back(sysex_end);
    return out;
}

namespace {

// One row covers `count` consecutive bytes with the same limits: {47, 4, 0, 100} tests bytes 47 to
// 50, the attack of S1 to S4.
struct Range {
    int first;  // offset of S1 (or of the single field)
    int count;  // 1, or 4 for a per-source field
    int lo, hi; // allowed values
    const char* name;
};

// Plain value ranges; bit-field bytes allow exactly the bits the K1 uses.
constexpr Range ranges[] = {
    {10, 1, 0, 99, "volume"},
    {11, 1, 0, 0x7F, "poly/source mode/AM"},
    {12, 1, 0, 100, "pressure to frequency"},
    {13, 1, 0, 100, "vibrato depth"},
    {14, 1, 0, 100, "pressure to vibrato"},
    {15, 1, 0, 12, "pitch bend range"},
    {16, 1, 0, 100, "vibrato speed"},
    {17, 1, 0, 0x3F, "LFO shape/curve/wheel"},
    {18, 1, 0, 100, "auto-bend depth"},
    {19, 1, 0, 100, "auto-bend time"},
    {20, 1, 0, 100, "velocity to auto-bend depth"},
    {21, 1, 0, 100, "key scaling to auto-bend time"},
    {22, 1, 0, 15, "source mutes"},
    {23, 4, 0, 100, "fine tune"},
    {31, 4, 0, 127, "wave number"},
    {35, 4, 0, 127, "wave/key track/vibrato/velocity curve"},
    {39, 4, 0, 100, "envelope level"},
    {43, 4, 0, 100, "envelope delay"},
    {47, 4, 0, 100, "envelope attack"},
    {51, 4, 0, 100, "envelope decay"},
    {55, 4, 0, 100, "envelope sustain"},
    {59, 4, 0, 100, "envelope release"},
    {63, 4, 0, 100, "velocity to level"},
    {67, 4, 0, 100, "pressure to level"},
    {71, 4, 0, 100, "key scaling to level"},
    {75, 4, 0, 100, "velocity to time"},
    {79, 4, 0, 100, "key scaling to time"},
    {83, 4, 0, 100, "key scaling to frequency"},
};

// A count of 1 marks a field of the whole patch, which gets no source number; `s` counts from 0
// but is shown from 1.
std::string source_name(int count, int s, const char* field) {
    return count == 1 ? std::string(field) : "S" + std::to_string(s + 1) + " " + field;
}

} // namespace

// Goes through the whole record instead of stopping at the first problem. Byte 11 can be listed
// twice: 0x83 fails both its table row and the poly mode test.
std::vector<RangeProblem> k1_range_problems(const Single& p) {
    std::vector<RangeProblem> out;
    for (int i = 0; i < 10; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E)
            out.push_back({i, "name character " + std::to_string(i + 1), p[i], "32-126"});
    for (const Range& r : ranges)
        for (int s = 0; s < r.count; ++s) {
            int v = p[r.first + s];
            if (v < r.lo || v > r.hi)
                out.push_back({r.first + s, source_name(r.count, s, r.name), v,
                               std::to_string(r.lo) + "-" + std::to_string(r.hi)});
        }
    // The table row for byte 11 allows 0 to 127, which lets mode 3 in the low two bits through, so
    // it is caught here.
    if ((p[11] & 0x03) == 0x03) out.push_back({11, "poly mode", p[11] & 3, "0-2"});
    // A key-tracked source stores a coarse offset of at most two octaves around 84.
    for (int s = 0; s < 4; ++s) {
        // Bytes 27 to 30 have no table row because their range depends on the source's key track
        // bit: 50 is a valid fixed key but too low as a coarse tune.
        int v = p[27 + s];
        if (key_track(p, s) ? (v < 60 || v > 108) : v > 127)
            out.push_back({27 + s, source_name(4, s, key_track(p, s) ? "coarse tune" : "fixed key"),
                           v, key_track(p, s) ? "60-108" : "0-127"});
    }
    return out;
}

} // namespace corvlib
