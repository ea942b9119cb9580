// `export`: the patches of a library, or of one group of it, as K1 SysEx dumps.
#include <span>

#include "commands.hpp"
#include "library_rules.hpp"
#include "midi/k1_messages.hpp"
#include "output.hpp"
#include "text.hpp"

namespace corvlib {

int export_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& err = call.err;
    Reporter rep{err};
    const std::string& out_path = p.positional[1];
    const bool force = p.has("--force");
    // The dumps are addressed to the channel as a send's would be.
    const int channel = call.link.channel;
    if (std::string why = output_problem(out_path, force); !why.empty())
        return rep.error(why), status_failure;
    if (std::string why = output_among_inputs(out_path, {p.positional[0]}); !why.empty())
        return usage_error(err, why);
    auto lib = open_library(p.positional[0], rep);
    if (!lib) return status_failure;
    // Every group in order, or the one asked for; each in record order.
    std::vector<PatchRecord> patches;
    int only = 0;
    if (p.has("--group") &&
        !(only = find_group(*lib, p.values.at("--group"), p.positional[0], rep)))
        return status_failure;
    for (int g = 1; g <= lib->group_count; ++g)
        if (!only || g == only)
            for (int r : group_records(*lib, g)) patches.push_back(lib->records[r].data);
    // A byte of 0x80 or more inside a dump would end it early on the wire: the K1 would take a
    // cut-off message, so such a record is not sent anywhere.
    for (std::size_t i = 0; i < patches.size(); ++i)
        if (int b = midi::k1::first_status_byte(patches[i].data(), patches[i].size()); b >= 0) {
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
    for (std::size_t i = 0; i < patches.size();) {
        const int slot = static_cast<int>(i % midi::k1::slot_count);
        constexpr int bank = midi::k1::block_patches;
        if (slot % bank == 0 && i + bank <= patches.size()) {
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
    say(err, (out_path == "-" ? std::string("standard output") : out_path) + ": " +
                 count_of(static_cast<long long>(patches.size()), "patch") +
                 (patches.empty() ? ", so sending it to a K1 overwrites no slot"
                                  : " for slots " + export_slots(patches.size()) +
                                        "; sending it to a K1 overwrites those slots"));
    return status_ok;
}

} // namespace corvlib
