// `list`, `check` and `export`: reading a library file back.
#include <algorithm>
#include <optional>

#include "command_parts.hpp"
#include "commands.hpp"
#include "library_file.hpp"
#include "library_rules.hpp"
#include "link_options.hpp"
#include "midi/k1_messages.hpp"
#include "output.hpp"
#include "patch_ranges.hpp"
#include "shell/resource_text.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

// The table is a run of fixed-width names without separators, so entry n starts at n times the
// width. It must reach as far as the byte asked for: substr throws when the start lies past the
// end.
std::string wave_name(const std::string& table, int byte) {
    return cp437_to_utf8(right_trim(table.substr(
        static_cast<std::size_t>(byte) * shell::wave_name_width, shell::wave_name_width)));
}

} // namespace

// Nothing comes back for a file that cannot be read or is no valid library; the reason has then
// been told on `rep`, so callers only return their status.
std::optional<LibraryView> open_library(const std::string& path, Reporter& rep) {
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty()) {
        rep.error(why);
        return std::nullopt;
    }
    std::string why;
    auto lib = read_library(bytes, why);
    if (!lib) rep.error(path + ": not a valid library: " + why);
    return lib;
}

bool read_format(const Parsed& p, bool& csv, std::ostream& err) {
    // Set before the lookup, so that tab-separated output is the default when the option is
    // absent.
    csv = false;
    auto f = p.values.find("--format");
    if (f == p.values.end()) return true;
    if (f->second != "tsv" && f->second != "csv") {
        say(err, "--format is tsv or csv, not \"" + f->second + "\"");
        return false;
    }
    csv = f->second == "csv";
    return true;
}

// Only the csv form passes its fields through csv_field; in the tab form they go out as they are.
void write_row(std::ostream& out, const std::vector<std::string>& fields, bool csv) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        out << (i ? (csv ? "," : "\t") : "") << (csv ? csv_field(fields[i]) : fields[i]);
    out << "\n";
}

// Prints one row for each list position, group by group, so the order is that of the list and not
// of the record numbers. The arguments and the format are checked before the file is opened.
int list_command(const Parsed& p, std::ostream& out, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 1) {
        err << "corvane-lib: list needs one library\n" << usage_text();
        return status_usage;
    }
    bool csv = false;
    if (!read_format(p, csv, err)) return status_usage;
    auto lib = open_library(p.positional[0], rep);
    if (!lib) return status_failure;
    const std::string waves = shell::wave_names_table();
    auto line = [&](const std::vector<std::string>& fields) { write_row(out, fields, csv); };
    line({"group", "position", "record", "name", "att", "sus", "tun", "primary", "primary_name",
          "secondary", "secondary_name", "comment"});
    for (int g = 1; g <= lib->group_count; ++g)
        for (int pos = lib->group_start[g]; pos < lib->group_start[g + 1]; ++pos) {
            int r = lib->patch_index[pos];
            const Entry& e = lib->records[r];
            // Stored values are shifted for display: a tun of 128 prints as 0 and 120 as -8, and
            // wave byte 0 prints as wave 1. wave_name takes the unshifted byte, as its table
            // starts at 0.
            line({cp437_to_utf8(right_trim(lib->group_names[g])), std::to_string(pos),
                  std::to_string(r), cp437_to_utf8(right_trim(e.name)), std::to_string(e.att),
                  std::to_string(e.sus), std::to_string(int{e.tun} - 128),
                  std::to_string(e.primary + 1), wave_name(waves, e.primary),
                  std::to_string(e.secondary + 1), wave_name(waves, e.secondary),
                  cp437_to_utf8(right_trim(e.comment))});
        }
    // Flushing first brings out a failed write, such as a full disk, while the status can still
    // report it.
    out.flush();
    return out ? status_ok : status_failure;
}

// Findings are this command's result and go to `out`, an invalid library included; a file that
// cannot be read at all is an error and goes to `err`.
int check_command(const Parsed& p, std::ostream& out, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 1) {
        err << "corvane-lib: check needs one library\n" << usage_text();
        return status_usage;
    }
    const std::string& path = p.positional[0];
    const std::string shown = platform::visible_text(path);
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty())
        return rep.error(why), status_failure;
    std::string why;
    auto lib = read_library(bytes, why);
    if (!lib) {
        out << shown << ": not a valid library: " << why << "\n";
        return status_failure;
    }
    int problems = 0;
    // Walks the records by number, from 1, not by list position. One record can yield several
    // lines, and each counts as a problem.
    for (int r = 1; r <= lib->patch_count; ++r)
        for (const RangeProblem& pr : k1_range_problems(lib->records[r].data)) {
            out << shown << ": record " << r << " \"" << cp437_to_utf8(lib->records[r].name)
                << "\": byte " << pr.offset << " (" << pr.field << ") is " << pr.value
                << ", outside " << pr.allowed << "\n";
            ++problems;
        }
    // The summary line is printed whether or not problems were found; the status alone tells a
    // script which it was.
    out << shown << ": " << count_of(lib->patch_count, "patch") << " in "
        << count_of(lib->group_count, "group") << ", title \""
        << cp437_to_utf8(right_trim(lib->title)) << "\": ";
    if (problems)
        out << problems << (problems == 1 ? " problem\n" : " problems\n");
    else
        out << "ok\n";
    return problems ? status_failure : status_ok;
}

// Writes the patches of a library, or of the groups with one name, as K1 dumps for successive
// slots. Everything is checked and built in memory before the single write at the end, so a
// refusal on the way leaves the output untouched.
int export_command(const Parsed& p, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 2) {
        err << "corvane-lib: export needs a library and an output file\n" << usage_text();
        return status_usage;
    }
    const std::string& out_path = p.positional[1];
    const bool force = p.values.count("--force") > 0;
    // The dumps are addressed to the channel as a send's would be.
    midi::Link link;
    if (!read_link(p, link, err)) return status_usage;
    const int channel = link.channel;
    // Asked before the library is read so that a bad target is refused early; write_output makes
    // the same tests again when it writes.
    if (std::string why = output_problem(out_path, force); !why.empty())
        return rep.error(why), status_failure;
    // Applies even with --force, which would otherwise let the export replace the library it
    // reads.
    if (std::string why = output_among_inputs(out_path, {p.positional[0]}); !why.empty())
        return rep.error(why), status_usage;
    auto lib = open_library(p.positional[0], rep);
    if (!lib) return status_failure;
    std::vector<PatchRecord> patches;
    bool group_found = false;
    std::optional<std::string> wanted;
    if (auto g = p.values.find("--group"); g != p.values.end()) {
        wanted = utf8_to_cp437(g->second);
        if (!wanted) wanted = std::string("\n"); // matches no group
    }
    for (int g = 1; g <= lib->group_count; ++g) {
        // The loop does not stop at the first match, so groups that share a name are exported
        // together.
        if (wanted && right_trim(lib->group_names[g]) != right_trim(*wanted)) continue;
        group_found = true;
        for (int r : group_records(*lib, g)) patches.push_back(lib->records[r].data);
    }
    // A group that exists but holds no patch passes this test and gives an export without dumps.
    if (wanted && !group_found) {
        rep.error(p.positional[0] + ": no group named \"" + p.values.at("--group") + "\"");
        return status_failure;
    }
    // A byte of 0x80 or more inside a dump would end it early on the wire: the K1 would take a
    // cut-off message, so such a record is not sent anywhere.
    for (std::size_t i = 0; i < patches.size(); ++i)
        if (int b = midi::k1::first_status_byte(patches[i].data(), patches[i].size()); b >= 0) {
            // The number is the patch's place in this export, from 1, which with --group is not
            // its record number; the byte offset counts from 0.
            rep.error(p.positional[0] + ": patch " + std::to_string(i + 1) +
                      " of the export has byte " + std::to_string(b) + " = " +
                      std::to_string(patches[i][b]) + ", not a MIDI data byte; nothing written");
            return status_failure;
        }
    if (patches.size() > 128)
        rep.warn(std::to_string(patches.size()) +
                 " patches for 128 K1 slots: the slots start again at IA1 after eD8");
    // Full half-banks go as one block dump each, the K1's own way of sending a bank; the rest
    // as single dumps into the slots that follow.
    std::vector<std::uint8_t> bytes;
    // With blocks of 32, 70 patches make two block dumps and then six single dumps. The slot is
    // taken modulo the slot count, so patch 129 goes to slot 0 again, as the warning says.
    for (std::size_t i = 0; i < patches.size();) {
        const int slot = static_cast<int>(i % midi::k1::slot_count);
        constexpr int bank = midi::k1::block_patches;
        if (slot % bank == 0 && i + bank <= patches.size()) {
            // The span has a fixed length, so the test above must make sure that a whole block of
            // records is left from i on.
            auto m = midi::k1::block_dump(std::span<const PatchRecord, bank>(&patches[i], bank),
                                          midi::k1::bank_of(slot), channel);
            bytes.insert(bytes.end(), m.begin(), m.end());
            i += bank;
        } else {
            auto m = midi::k1::single_dump(patches[i], slot, channel);
            bytes.insert(bytes.end(), m.begin(), m.end());
            ++i;
        }
    }
    if (std::string why = write_output(out_path, bytes, force); !why.empty()) {
        rep.error(why);
        return status_failure;
    }
    // Told on `err`, because with "-" standard output carries the dumps themselves.
    say(err, (out_path == "-" ? std::string("standard output") : out_path) + ": " +
                 count_of(static_cast<long long>(patches.size()), "patch") +
                 (patches.empty() ? ", so sending it to a K1 overwrites no slot"
                                  : " for slots " + export_slots(patches.size()) +
                                        "; sending it to a K1 overwrites those slots"));
    return status_ok;
}

} // namespace corvlib
