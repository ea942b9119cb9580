/*
 * Builds patch libraries for the tests, from a description in code, from a small text format or
 * from a random seed. All three meet in a Fixture, which library_bytes lays out in record order
 * and hands to compose_library for the file's bytes. TempDir puts such bytes on disk,
 * write_temp_library gives each call a new file, and load_fixture reads one back through the real
 * loader. Parsing and random generation stop at the Fixture and touch no file.
 */
#include "support/fixture.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "library/library.hpp"
#include "library/library_format.hpp"

namespace testing_support {

namespace {

// Cuts a longer text and pads a shorter one with blanks, so the result has exactly the width asked
// for.
std::string fixed(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, std::min(text.size(), width)));
    out.resize(width, ' ');
    return out;
}

char byte_of(int value) {
    return static_cast<char>(static_cast<std::uint8_t>(value));
}

} // namespace

int Fixture::patch_count() const {
    int m = 0;
    for (const FixtureGroup& g : groups) m += static_cast<int>(g.patches.size());
    return m;
}

// Fills the 87 bytes by position. Settings that exist once per source lie in runs of four, so
// source s of the run at 23 is byte 23 + s. Wave numbers come in counted from 1 and are stored
// from 0.
std::string k1_single(std::string_view name, int prim_wave, int sec_wave) {
    std::string d(87, '\0');
    auto set = [&](int at, int value) { d[static_cast<std::size_t>(at)] = byte_of(value); };
    std::string n = fixed(name, 10);
    for (int i = 0; i < 10; ++i) {
        // The K1 keeps 7-bit ASCII names; anything else would not survive a SysEx dump.
        auto c = static_cast<std::uint8_t>(n[static_cast<std::size_t>(i)]);
        set(i, c < 0x20 || c > 0x7E ? ' ' : c);
    }
    set(10, 80); // volume
    set(11, 0);  // poly 1, two sources, no AM
    for (int at : {12, 13, 14}) set(at, 50);
    set(15, 2);  // bend range
    set(16, 50); // vibrato speed
    set(17, 0);
    set(18, 50); // auto-bend depth, centred
    set(19, 0);
    set(20, 50);
    set(21, 50);
    set(22, 0); // no source muted
    // The primary wave goes to sources 0 and 2, the secondary to 1 and 3. The last two get
    // envelope level 0 below.
    const int wave[4] = {prim_wave - 1, sec_wave - 1, prim_wave - 1, sec_wave - 1};
    for (int s = 0; s < 4; ++s) {
        // A wave number does not fit in 7 bits, so it is split: wave 200 is stored as 199, giving
        // 71 in the low byte and bit 0 set in the other, which becomes 3 with key track. Clamping
        // turns a number outside 1..256 into the nearest valid wave.
        const int w = std::clamp(wave[s], 0, 255);
        set(23 + s, 50);                    // fine tune centre
        set(27 + s, 84);                    // coarse: no transposition
        set(31 + s, w & 0x7F);              // wave, low 7 bits
        set(35 + s, ((w >> 7) & 1) | 0x02); // wave bit 7, key track on
        set(39 + s, s < 2 ? 90 : 0);        // envelope level
        set(43 + s, 0);                     // delay
        set(47 + s, 5);                     // attack
        set(51 + s, 50);                    // decay
        set(55 + s, 80);                    // sustain
        set(59 + s, 40);                    // release
    }
    for (int at = 63; at < 87; ++at) set(at, 50);
    return d;
}

// Two orders are in play: the list order of the groups, and the order of the records in the file.
// Entry i of the index is the 1-based record of list patch i, so patches A, B, C with index 3, 1,
// 2 are stored as B, C, A.
std::string library_bytes(const Fixture& fixture) {
    std::vector<const FixturePatch*> list; // list order
    for (const FixtureGroup& g : fixture.groups)
        for (const FixturePatch& p : g.patches) list.push_back(&p);
    const std::size_t m = list.size();

    std::vector<std::int16_t> index(m);
    if (fixture.stored_index) {
        // An index of the wrong length is fitted to the patch count. The added zeros are no valid
        // record number, so those patches count as left over.
        index = *fixture.stored_index;
        index.resize(m, 0);
    } else {
        std::iota(index.begin(), index.end(), std::int16_t{1});
    }
    // by_record[r - 1]: the patch stored as record r. A broken index (a test's choice) leaves
    // some records to whichever patches are left over, so the file still has M records.
    std::vector<const FixturePatch*> by_record(m, nullptr);
    std::vector<const FixturePatch*> spare;
    for (std::size_t i = 0; i < m; ++i) {
        const int r = index[i];
        if (r >= 1 && static_cast<std::size_t>(r) <= m &&
            by_record[static_cast<std::size_t>(r - 1)] == nullptr)
            by_record[static_cast<std::size_t>(r - 1)] = list[i];
        else
            spare.push_back(list[i]);
    }
    // Each patch went either into a slot or into spare, so there is exactly one spare for every
    // empty slot and back() never meets an empty list. With A, B, C and index 1, 1, 5, A takes
    // record 1, then C fills record 2 and B record 3.
    for (auto& slot : by_record)
        if (slot == nullptr) {
            slot = spare.back();
            spare.pop_back();
        }

    library::LibraryContents c;
    c.title = fixture.title;
    // The index is written as given, broken or not; only the placing of the records works around
    // it.
    c.patch_index = std::move(index);
    for (const FixtureGroup& g : fixture.groups)
        c.groups.push_back({g.name, static_cast<int>(g.patches.size())});
    for (const FixturePatch* p : by_record) {
        library::StoredPatch& s = c.records.emplace_back();
        // Explicit data replaces the generated patch. Bytes beyond the record's size are dropped,
        // and shorter data leaves the rest of the record untouched.
        const std::string data = p->data ? *p->data : k1_single(p->name, p->prim, p->sec);
        std::copy_n(data.begin(), std::min(data.size(), s.data.size()), s.data.begin());
        s.name = p->name;
        s.att = static_cast<std::uint8_t>(p->att);
        s.sus = static_cast<std::uint8_t>(p->sus);
        // Tuning is stored with 128 added, so -128 becomes 0, 0 becomes 128 and 127 becomes 255. A
        // given tun_byte goes in raw and wins over tun.
        s.tun = static_cast<std::uint8_t>(p->tun_byte ? *p->tun_byte : p->tun + 128);
        s.primary = static_cast<std::uint8_t>(p->prim - 1);
        s.secondary = static_cast<std::uint8_t>(p->sec - 1);
        s.comment = p->comment;
    }
    const std::vector<std::uint8_t> bytes = library::compose_library(c);
    return std::string(bytes.begin(), bytes.end());
}

// Overwrites two bytes in place, low byte first: -2 is 0xFFFE and is written as FE FF. An offset
// outside the string throws std::out_of_range instead of growing it.
void put_word(std::string& bytes, std::int64_t offset, std::int16_t value) {
    auto u = static_cast<std::uint16_t>(value);
    bytes.at(static_cast<std::size_t>(offset)) = static_cast<char>(u & 0xFF);
    bytes.at(static_cast<std::size_t>(offset) + 1) = static_cast<char>(u >> 8);
}

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvane-fixture-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real directory name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, std::string_view bytes) const {
    const std::filesystem::path file = path_ / name;
    // Lets the name contain subdirectories, such as "a/b.K1".
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing comes before the check because buffered bytes may reach the disk only then, and a
    // full disk would go unnoticed otherwise.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

std::string TempDir::write(const std::string& name, const Fixture& fixture) const {
    return write(name, library_bytes(fixture));
}

std::string write_temp_library(const Fixture& fixture) {
    // The directory is static so that the files outlast the call; it is removed when the test
    // program exits. The counter gives each call its own name, also across threads.
    static TempDir dir;
    static std::atomic<int> counter{0};
    return dir.write("lib" + std::to_string(++counter) + ".K1", fixture);
}

// file_name may be null. It is set last, so it stays unchanged if loading or reading the columns
// throws.
void load_fixture(library::Library& lib, const Fixture& fixture, std::string* file_name) {
    std::string name = write_temp_library(fixture);
    library::load_library(lib, name);
    // As the browser does before it shows the patches.
    if (!library::read_list(lib)) throw std::runtime_error(name + ": columns unreadable");
    if (file_name) *file_name = name;
}

// The same seed and options give the same fixture with a given standard library, because all draws
// come from one generator in a fixed order. Adding or moving a draw changes everything drawn after
// it. Each column picks from a pool of k values, so fewer distinct_keys means more ties.
Fixture random_fixture(std::uint32_t seed, const RandomFixtureOptions& options) {
    std::mt19937 rng(seed);
    // n must be above 0; the result is 0..n - 1.
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    const int m = std::max(0, options.patches);
    // No group may be empty, so there are at most as many groups as patches. Zero patches is
    // handled apart because clamp needs its lower bound not to exceed the upper.
    const int n = m == 0 ? 0 : std::clamp(options.groups, 1, m);
    const int k = std::max(1, options.distinct_keys);

    // Distinct values per column, so that keys repeat often.
    auto pick_values = [&](int lo, int hi) {
        std::vector<int> v(static_cast<std::size_t>(k));
        for (int& x : v) x = lo + below(hi - lo + 1);
        return v;
    };
    const auto att = pick_values(0, 255), sus = pick_values(0, 255), tun = pick_values(0, 255);
    const auto prim = pick_values(1, 256), sec = pick_values(1, 256);
    std::vector<std::string> names, comments;
    for (int i = 0; i < k; ++i) {
        std::string name, comment;
        // Eight characters, so below(8) never reaches the terminating zero.
        static constexpr char letters[] = " 0aAbBzZ";
        for (int c = 0; c < 10; ++c) name += letters[below(8)];
        for (int c = 0; c < 12; ++c) comment += letters[below(8)];
        names.push_back(name);
        comments.push_back(comment);
    }

    // Group sizes: n - 1 distinct cut points among the m - 1 gaps between positions.
    std::vector<int> cuts(static_cast<std::size_t>(std::max(0, m - 1)));
    std::iota(cuts.begin(), cuts.end(), 1);
    std::shuffle(cuts.begin(), cuts.end(), rng);
    cuts.resize(static_cast<std::size_t>(std::max(0, n - 1)));
    cuts.push_back(0);
    cuts.push_back(m);
    std::sort(cuts.begin(), cuts.end());

    Fixture f;
    f.title = "Random library " + std::to_string(seed);
    for (int g = 0; g < n; ++g) {
        FixtureGroup group;
        group.name = "Grp" + std::to_string(g + 1);
        for (int i = cuts[static_cast<std::size_t>(g)]; i < cuts[static_cast<std::size_t>(g) + 1];
             ++i) {
            FixturePatch p;
            p.name = names[static_cast<std::size_t>(below(k))];
            p.att = att[static_cast<std::size_t>(below(k))];
            p.sus = sus[static_cast<std::size_t>(below(k))];
            p.tun_byte = tun[static_cast<std::size_t>(below(k))];
            p.prim = prim[static_cast<std::size_t>(below(k))];
            p.sec = sec[static_cast<std::size_t>(below(k))];
            p.comment = comments[static_cast<std::size_t>(below(k))];
            group.patches.push_back(std::move(p));
        }
        f.groups.push_back(std::move(group));
    }
    // A shuffled 1..m is a valid index in which list order and record order usually differ, so
    // code that confuses the two is likely to show.
    std::vector<std::int16_t> index(static_cast<std::size_t>(m));
    std::iota(index.begin(), index.end(), std::int16_t{1});
    std::shuffle(index.begin(), index.end(), rng);
    f.stored_index = index;
    return f;
}

namespace {

// A cursor over one line. After a token it stands right behind it, on a blank, an '=' or the end,
// which lets the caller check for the '=' itself.
struct LineReader {
    std::string_view s;
    std::size_t at = 0;

    void skip_blanks() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) ++at;
    }
    bool done() {
        skip_blanks();
        return at >= s.size();
    }
    // A bare word up to a blank or '=', or a quoted text.
    bool token(std::string& out, std::string& error) {
        skip_blanks();
        out.clear();
        if (at < s.size() && s[at] == '"') {
            ++at;
            while (at < s.size() && s[at] != '"') {
                char c = s[at++];
                if (c == '\\' && at < s.size()) {
                    char e = s[at++];
                    // \x takes exactly two characters, so \x41 is "A". Any other escaped character
                    // stands for itself, which is how a quote or a backslash gets into a quoted
                    // text.
                    if (e == 'x') {
                        if (at + 2 > s.size()) return error = "bad \\x escape", false;
                        const std::string hex(s.substr(at, 2));
                        char* end = nullptr;
                        long v = std::strtol(hex.c_str(), &end, 16);
                        // strtol stops at the first character that is no hex digit, so "4g" ends
                        // one short and is refused.
                        if (end != hex.c_str() + 2) return error = "bad \\x escape", false;
                        out += static_cast<char>(v);
                        at += 2;
                    } else {
                        out += e;
                    }
                } else {
                    out += c;
                }
            }
            if (at >= s.size()) return error = "unterminated quoted text", false;
            ++at;
            return true;
        }
        while (at < s.size() && s[at] != ' ' && s[at] != '\t' && s[at] != '=') out += s[at++];
        // The word may be empty, as in "comment=" at the end of a line; number fields refuse that
        // in parse_int.
        return true;
    }
};

bool parse_int(const std::string& text, int lo, int hi, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow only through errno and does not clear it, so an older error would be
    // taken for its own. On failure value keeps what it had.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

// Stops at the first mistake and returns nothing, with the line number in error. On success error
// is left alone, and a text without entries gives an empty fixture.
std::optional<Fixture> parse_fixture_text(std::string_view text, std::string& error) {
    Fixture f;
    int line_number = 0;
    std::size_t pos = 0;
    // what may be error itself, which works because the new message is complete before it is
    // assigned.
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(line_number) + ": " + what;
        return std::nullopt;
    };
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without a newline this lands past the end and finishes the loop.
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        LineReader in{line};
        // done() has already moved past leading blanks, so an indented '#' also starts a comment;
        // one later in the line does not.
        if (in.done() || line[in.at] == '#') continue;
        std::string word;
        if (!in.token(word, error)) return fail(error);
        // title and group take the rest of the line as it stands (a quoted text keeps blanks).
        if (word == "title" || word == "group") {
            in.skip_blanks();
            std::string rest;
            if (in.at < line.size() && line[in.at] == '"') {
                if (!in.token(rest, error)) return fail(error);
            } else {
                rest = std::string(line.substr(in.at));
            }
            if (word == "title")
                f.title = rest;
            else
                f.groups.push_back(FixtureGroup{rest, {}});
            continue;
        }
        if (word != "patch") return fail("unknown word \"" + word + "\"");
        // A patch joins the group named most recently, so one has to exist.
        if (f.groups.empty()) return fail("patch before any group");
        FixturePatch p;
        if (!in.token(p.name, error)) return fail(error);
        while (!in.done()) {
            std::string key, value;
            if (!in.token(key, error)) return fail(error);
            // The '=' must touch the key, while blanks after it are skipped: "att= 5" is read,
            // "att =5" is refused.
            if (in.at >= line.size() || line[in.at] != '=')
                return fail("expected " + key + "=value");
            ++in.at;
            if (!in.token(value, error)) return fail(error);
            int v = 0;
            if (key == "comment") {
                p.comment = value;
            } else if (key == "att" || key == "sus") {
                if (!parse_int(value, 0, 255, v)) return fail(key + " must be 0..255");
                (key == "att" ? p.att : p.sus) = v;
            } else if (key == "tun") {
                if (!parse_int(value, -128, 127, v)) return fail("tun must be -128..127");
                p.tun = v;
            } else if (key == "tunbyte") {
                if (!parse_int(value, 0, 255, v)) return fail("tunbyte must be 0..255");
                p.tun_byte = v;
            } else if (key == "prim" || key == "sec") {
                if (!parse_int(value, 1, 256, v)) return fail(key + " must be 1..256");
                (key == "prim" ? p.prim : p.sec) = v;
            } else {
                return fail("unknown field \"" + key + "\"");
            }
        }
        f.groups.back().patches.push_back(std::move(p));
    }
    return f;
}

} // namespace testing_support
