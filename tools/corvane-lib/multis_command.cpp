// `multis`: lists the multis a file of K1 dumps holds, one-multi dumps and blocks of multis alike:
// each multi's name and volume, then for each of its eight sections the single it plays (its
// slot, and its name when the file holds that single too), its key range, MIDI channel and play
// mode, or "off".
#include <map>

#include "commands.hpp"
#include "dump_file.hpp"
#include "library/library.hpp"
#include "library/multi_layout.hpp"
#include "whole_memory.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

using midi::k1::DumpTarget;
namespace multi = library::multi;

// The records of a file's dumps by number, the last dump of each winning as it would in the K1:
// singles by slot, multis by multi number.
struct Held {
    std::map<int, std::vector<std::uint8_t>> singles, multis;
};

Held held_in(const std::vector<FileDump>& dumps) {
    Held h;
    for (const FileDump& d : dumps) {
        const DumpTarget& t = d.target;
        auto& into = t.bank.of_multis() ? h.multis : h.singles;
        const auto size = static_cast<long>(midi::k1::record_size(t.bank));
        if (t.kind != DumpTarget::Kind::block) {
            const auto at = d.message.begin() + midi::k1::header_size;
            into[t.number].assign(at, at + size);
            continue;
        }
        for (int i = 0; i < midi::k1::block_patches; ++i) {
            const auto r = midi::k1::block_record(d.message, t.bank, i);
            into[t.bank.first_slot + i].assign(r.begin(), r.end());
        }
    }
    return h;
}

std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// One section's line.
std::string section_line(int m, int s, const multi::Section& sec, const Held& h) {
    std::string line = "  " + std::to_string(s + 1) + "  ";
    if (!sec.plays()) return line + "off";
    const int slot = multi::played_slot(m, sec);
    std::string single = slot < 0 ? "single " + std::to_string(sec.single) + "?"
                                  : library::slot_text(slot);
    line += padded(single, 5);
    const auto named = h.singles.find(slot);
    line += padded(named == h.singles.end()
                       ? std::string("")
                       : cp437_to_utf8(std::string(named->second.begin(),
                                                   named->second.begin() + multi::name_length)),
                   10);
    line += "  keys " +
            padded(multi::key_text(sec.low_key) + " to " + multi::key_text(sec.high_key), 11) +
            "  channel " + padded(std::to_string(sec.channel), 2) + "  " +
            multi::play_mode_text(sec.mode);
    return line;
}

} // namespace

int multis_command(const Invocation& call) {
    std::ostream& out = call.out;
    Reporter rep{call.err};
    const std::string& path = call.args.positional[0];
    // A damaged dump is left out and said; the others are listed all the same.
    const std::optional<DumpFile> read = open_dump_file(path, rep);
    if (!read) return status_failure;
    const DumpFile& file = *read;
    const Held h = held_in(file.dumps);
    if (h.multis.empty()) {
        rep.error(path + " holds no multi (" + dump_count_text(file.dumps) + ")");
        return status_failure;
    }
    for (const auto& [m, record] : h.multis) {
        const multi::Data d(record.data(), multi::data_size);
        out << multi::multi_text(m) << "  "
            << padded(cp437_to_utf8(multi::name(d)), 10) << "  volume " << multi::volume(d)
            << "\n";
        for (int s = 0; s < multi::section_count; ++s)
            out << section_line(m, s, multi::section(d, s), h) << "\n";
    }
    return file.errors.empty() ? status_ok : status_failure;
}

} // namespace corvlib
