/*
 * Turns the bytes of a SysEx or MIDI file into a list of K1 dumps with warnings and errors.
 * read_dump_file picks the byte stream, split_messages cuts it into messages, and a lambda sorts
 * these into dumps, skipped messages and damaged dumps. Both report through one Noting, so the
 * limit on diagnostics of a kind holds for the whole stream. Offsets count within the stream until
 * the end, when those of a MIDI file are turned into file offsets.
 */
#include "dump_file.hpp"

#include <algorithm>
#include <map>

#include "smf.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

using midi::k1::DumpTarget;

// Keeps the first few diagnostics of each kind and counts the rest.
struct Noting {
    DumpFile& out;
    std::map<std::pair<bool, std::string>, long> seen; // (error, kind) -> how many

    void note(bool error, long at, const std::string& kind, std::string text) {
        // The count goes up even when the text is dropped, because close() needs the full number:
        // with a limit of 5 and 8 faults of one kind, 5 are stored and close() reports 3.
        if (++seen[{error, kind}] > diagnostics_per_kind) return;
        (error ? out.errors : out.warnings).push_back({at, std::move(text), kind});
    }
    // To be called once, after the last note(): a second call would add the same totals to
    // `unshown` again.
    void close() {
        for (const auto& [key, count] : seen)
            if (count > diagnostics_per_kind)
                out.unshown.push_back({key.second, count - diagnostics_per_kind, key.first});
    }
};

// The messages of a SysEx stream, each told to `take` with its offset in the stream. Real-time
// bytes may fall inside a message on the wire and are no part of it; any other status byte before
// the F7 means that the message was cut off.
template <class Take>
void split_messages(const std::vector<std::uint8_t>& b, Noting& notes, Take take) {
    std::size_t i = 0;
    const std::size_t n = b.size();
    while (i < n) {
        if (b[i] != midi::k1::sysex_start) {
            const std::size_t from = i;
            while (i < n && b[i] != midi::k1::sysex_start) ++i;
            notes.note(false, static_cast<long>(from), "bytes outside SysEx messages",
                       std::to_string(i - from) + " byte(s) outside any SysEx message skipped");
            continue;
        }
        std::vector<std::uint8_t> m{b[i]};
        std::size_t j = i + 1;
        for (; j < n && (b[j] < 0x80 || midi::k1::is_real_time(b[j])); ++j)
            if (!midi::k1::is_real_time(b[j])) m.push_back(b[j]);
        if (j == n || b[j] != midi::k1::sysex_end) {
            notes.note(true, static_cast<long>(i), "SysEx messages cut short",
                       std::string("SysEx message cut short (") +
                           (j == n ? "the file ends" : "a status byte comes") + " before its F7)");
            // Goes on at the byte that broke the message off, not after it: an F0 there opens the
            // next message, and another status byte is reported as lying outside. At the end of
            // the data i becomes n and the loop ends.
            i = j;
            continue;
        }
        m.push_back(b[j]);
        take(std::move(m), static_cast<long>(i));
        i = j + 1;
    }
}

} // namespace

DumpFile read_dump_file(const std::vector<std::uint8_t>& bytes, std::string& refusal) {
    refusal.clear();
    DumpFile out;
    const bool midi_file = is_midi_file(bytes);
    SmfSysex smf;
    if (midi_file) {
        smf = read_smf(bytes);
        out.warnings = smf.warnings;
        out.errors = smf.errors;
    } else if (auto first = std::find_if(bytes.begin(), bytes.end(),
                                         [](std::uint8_t v) { return v < 0xF8; });
               first != bytes.end() && *first != midi::k1::sysex_start) {
        // The first byte that is not real-time decides. An empty file, or one of real-time bytes
        // alone, is not refused and simply yields no dumps.
        refusal = "neither a SysEx file nor a Standard MIDI File";
        return out;
    }
    const std::vector<std::uint8_t>& stream = midi_file ? smf.stream : bytes;
    // Marks where the diagnostics of read_smf end. Those added from here on carry stream offsets
    // and are the ones converted below.
    const std::size_t file_errors = out.errors.size(), file_warnings = out.warnings.size();
    Noting notes{out, {}};
    split_messages(stream, notes, [&](std::vector<std::uint8_t> m, long at) {
        const std::optional<DumpTarget> t = midi::k1::dump_target(m);
        if (!t) {
            if (midi::k1::is_k1_message(m))
                notes.note(false, at, "K1 messages that are no dump",
                           "K1 message that is no dump skipped");
            else
                notes.note(false, at, "SysEx messages that are no K1 dump",
                           "SysEx message that is no K1 dump skipped");
            return;
        }
        if (std::string why = midi::k1::dump_problem(m, *t); !why.empty()) {
            notes.note(true, at, "damaged dumps",
                       "the dump of " + t->name() + " is not whole: " + why);
            return;
        }
        out.dumps.push_back({*t, std::move(m), at});
    });
    notes.close();
    if (midi_file) {
        // With 2 warnings from read_smf and 3 from the stream, the loop over warnings starts at
        // index 2, so the first 2 keep the offsets they came with.
        for (FileDump& d : out.dumps) d.offset = file_offset(smf, d.offset);
        for (auto it = out.warnings.begin() + static_cast<long>(file_warnings);
             it != out.warnings.end(); ++it)
            it->offset = file_offset(smf, it->offset);
        for (auto it = out.errors.begin() + static_cast<long>(file_errors); it != out.errors.end();
             ++it)
            it->offset = file_offset(smf, it->offset);
    }
    return out;
}

std::string dump_count_text(const std::vector<FileDump>& dumps) {
    long blocks = 0, singles = 0, multis = 0;
    for (const FileDump& d : dumps) {
        blocks += d.target.kind == DumpTarget::Kind::block;
        singles += d.target.kind == DumpTarget::Kind::single;
        multis += d.target.kind == DumpTarget::Kind::multi;
    }
    std::vector<std::string> parts;
    if (blocks) parts.push_back(count_of(blocks, "block"));
    if (singles) parts.push_back(count_of(singles, "single dump"));
    if (multis) parts.push_back(count_of(multis, "multi dump"));
    if (parts.empty()) return "no K1 dump";
    std::string text = parts[0];
    // The last part is joined with "and", earlier ones with a comma; with two parts, k = 1 is
    // already the last.
    for (std::size_t k = 1; k < parts.size(); ++k)
        text += (k + 1 == parts.size() ? " and " : ", ") + parts[k];
    return text;
}

} // namespace corvlib
