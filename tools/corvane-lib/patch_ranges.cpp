/*
 * Checks a K1 single against the values its bytes may hold and returns an entry for each breach
 * found. The passes run in turn over the name characters, a table of fixed ranges, the poly mode
 * bits and the tuning bytes, whose range hangs on another byte. An empty result means that no pass
 * objected; the record itself is left as it was.
 */
#include "patch_ranges.hpp"

namespace corvlib {

namespace {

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

std::string source_name(int count, int s, const char* field) {
    return count == 1 ? std::string(field) : "S" + std::to_string(s + 1) + " " + field;
}

} // namespace

// The four sources are tested even when muted or unused, and problems come in pass order, so
// offset 27 is reported after 83.
std::vector<RangeProblem> k1_range_problems(const PatchRecord& p) {
    std::vector<RangeProblem> out;
    for (int i = 0; i < 10; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E)
            out.push_back({i, "name character " + std::to_string(i + 1), p[i], "32-126"});
    for (const Range& r : ranges)
        for (int s = 0; s < r.count; ++s) {
            // Source s lies s bytes after S1: the envelope attack, first at 47, has S2 at 48.
            int v = p[r.first + s];
            if (v < r.lo || v > r.hi)
                out.push_back({r.first + s, source_name(r.count, s, r.name), v,
                               std::to_string(r.lo) + "-" + std::to_string(r.hi)});
        }
    // The table lets byte 11 run to 0x7F, so mode 3 needs this test of its own; 0x83 fails both
    // and is reported twice.
    if ((p[11] & 0x03) == 0x03) out.push_back({11, "poly mode", p[11] & 3, "0-2"});
    // A key-tracked source stores a coarse offset of at most two octaves around 84.
    for (int s = 0; s < 4; ++s) {
        // These bytes are not in the table because the key-track bit in byte 35 + s decides their
        // range: 50 passes as a fixed key but not as a coarse tune.
        int v = p[27 + s];
        if (key_track(p, s) ? (v < 60 || v > 108) : v > 127)
            out.push_back({27 + s, source_name(4, s, key_track(p, s) ? "coarse tune" : "fixed key"),
                           v, key_track(p, s) ? "60-108" : "0-127"});
    }
    return out;
}

} // namespace corvlib
