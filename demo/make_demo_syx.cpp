// make_demo_syx TABLE OUTDIR: writes the K1 SysEx files of the demo from its table of made-up
// patches (see the head of patches.txt for the columns). Parameters the table leaves out get
// neutral K1 values, so every patch stays within the ranges a K1 accepts.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "midi/k1_messages.hpp"
#include "patch_ranges.hpp"

namespace {

using library::PatchRecord;

// Thrown by the parsing helpers without any position. main catches it around its read loop and
// adds the table's name and the line number.
struct Failure {
    std::string text;
};

// Empty fields between separators are kept as "" so that later columns keep their index, but a
// separator at the very end of the line adds no field: "a||b|" gives "a", "", "b".
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) {
        auto a = part.find_first_not_of(" \t"), b = part.find_last_not_of(" \t");
        out.push_back(a == std::string::npos ? "" : part.substr(a, b - a + 1));
    }
    return out;
}

// The whole text must be a number: "12x" fails because stoi used 2 of 3 characters. Text that stoi
// refuses, or an empty one, leaves v at -1, so lo must not be negative or an empty field would
// pass.
int number(const std::string& t, int lo, int hi, const char* what) {
    std::size_t used = 0;
    int v = -1;
    try {
        v = std::stoi(t, &used);
    } catch (...) {
    }
    if (used != t.size() || v < lo || v > hi)
        throw Failure{std::string(what) + " \"" + t + "\" is not in " + std::to_string(lo) + "-" +
                      std::to_string(hi)};
    return v;
}

// Neutral settings: centred modulation depths, bend of 2 semitones, a little velocity.
PatchRecord base_patch() {
    PatchRecord p{};
    p.fill(50);
    p[11] = 0;
    p[15] = 2;
    p[16] = 30;
    p[17] = 0;
    p[19] = 0;
    p[22] = 0;
    for (int s = 0; s < 4; ++s) {
        p[63 + s] = 60; // velocity to level
        p[31 + s] = 0;
        p[35 + s] = 0x02; // key track on, wave bit 7 clear, curve 1
        p[27 + s] = 84;
        // Clears the six envelope bytes of source s, which lie four apart, one per source.
        // set_source fills the same bytes.
        for (int e = 39; e <= 59; e += 4) p[e + s] = 0;
    }
    return p;
}

// Expects p to come from base_patch: a "-" source only gets its mute bit in p[22] and keeps the
// neutral values for the rest.
void set_source(PatchRecord& p, int s, const std::string& field) {
    if (field == "-") {
        p[22] |= static_cast<std::uint8_t>(1 << s);
        return;
    }
    std::vector<std::string> v;
    std::istringstream in(field);
    for (std::string w; in >> w;) v.push_back(w);
    if (v.size() != 9) throw Failure{"a source needs 9 values, not \"" + field + "\""};
    // Waves count from 1 in the table and from 0 in the patch, split over two bytes. Wave 200
    // becomes 199, stored as 71 in p[31 + s] and 1 in p[35 + s].
    int wave = number(v[0], 1, 256, "wave") - 1;
    p[31 + s] = static_cast<std::uint8_t>(wave & 0x7F);
    // This assignment also drops the key track bit that base_patch set, so it must come before the
    // tuning below, which sets the bit again only for a source without a fixed key.
    p[35 + s] = static_cast<std::uint8_t>(wave >> 7);
    const char* env[] = {"level", "delay", "attack", "decay", "sustain", "release"};
    for (int e = 0; e < 6; ++e)
        p[39 + 4 * e + s] = static_cast<std::uint8_t>(number(v[1 + e], 0, 100, env[e]));
    // A lone "k" has no key number, so it goes to the other branch, where number() refuses it.
    if (v[7].size() > 1 && v[7][0] == 'k') {
        p[27 + s] = static_cast<std::uint8_t>(number(v[7].substr(1), 0, 127, "fixed key"));
    } else {
        p[27 + s] = static_cast<std::uint8_t>(number(v[7], 60, 108, "coarse tune"));
        p[35 + s] |= 0x02;
    }
    p[23 + s] = static_cast<std::uint8_t>(number(v[8], 0, 100, "fine tune"));
}

// Columns are file, name, source count, volume, then one per source, so a 4-source patch needs
// exactly 8.
PatchRecord patch_of(const std::vector<std::string>& c) {
    if (c.size() < 6) throw Failure{"too few columns"};
    PatchRecord p = base_patch();
    const std::string& name = c[1];
    if (name.empty() || name.size() > 10) throw Failure{"a name has 1 to 10 characters"};
    for (char ch : name)
        if (ch < 0x20 || ch > 0x7E) throw Failure{"a name is printable ASCII"};
    for (int i = 0; i < 10; ++i)
        p[i] = static_cast<std::uint8_t>(i < int(name.size()) ? name[i] : ' ');
    int sources = number(c[2], 2, 4, "source count");
    if (sources == 3) throw Failure{"a K1 patch has 2 or 4 sources"};
    if (static_cast<int>(c.size()) != 4 + sources)
        throw Failure{"expected " + std::to_string(sources) + " source columns"};
    p[10] = static_cast<std::uint8_t>(number(c[3], 0, 99, "volume"));
    if (sources == 4) p[11] |= 0x04;
    for (int s = 0; s < sources; ++s) set_source(p, s, c[4 + s]);
    // Sources 3 and 4 of a 2-source patch are silent; keep them as a K1 would, unmuted.
    return p;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_demo_syx TABLE OUTDIR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "make_demo_syx: cannot read %s\n", argv[1]);
        return 1;
    }
    // Keeps the files in the order the table first names them, since the map would sort them by
    // name.
    std::vector<std::string> order;
    std::map<std::string, std::vector<PatchRecord>> files;
    std::string line;
    int number_of_line = 0;
    try {
        while (std::getline(in, line)) {
            // Comments and blank lines count too, so the reported number matches the table.
            ++number_of_line;
            if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
            std::vector<std::string> c = split(line, '|');
            if (!files.count(c[0])) order.push_back(c[0]);
            files[c[0]].push_back(patch_of(c));
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "make_demo_syx: %s line %d: %s\n", argv[1], number_of_line,
                     f.text.c_str());
        return 1;
    }
    // Reached only once the whole table has parsed, so a bad line leaves no output written.
    for (const std::string& f : order) {
        const std::vector<PatchRecord>& patches = files[f];
        std::vector<std::uint8_t> bytes;
        // Exactly 32 patches fill one block dump. Any other count up to 64 becomes single dumps
        // numbered from slot 0.
        if (patches.size() == 32) {
            bytes = midi::k1::block_dump(std::span<const PatchRecord, 32>(patches.data(), 32),
                                         midi::k1::banks[0], 1);
        } else {
            if (patches.size() > 64) {
                std::fprintf(stderr, "make_demo_syx: %s has more than 64 patches\n", f.c_str());
                return 1;
            }
            for (std::size_t i = 0; i < patches.size(); ++i) {
                auto m = midi::k1::single_dump(patches[i], static_cast<int>(i), 1);
                bytes.insert(bytes.end(), m.begin(), m.end());
            }
        }
        std::string path = std::string(argv[2]) + "/" + f + ".syx";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // ofstream creates no folders, so a missing OUTDIR ends here.
        if (!out) {
            std::fprintf(stderr, "make_demo_syx: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
