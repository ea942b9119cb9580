// What `restore` will put into the K1, worked out before anything goes out: the dumps of a file
// that --only keeps, each on the K1's channel, in file order, and the blocks they write into
// (backed up before, read back after). The dry run prints it; the runner carries it out step by
// step and its summary is the plan with each step's outcome. Pure: no port, no file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump_file.hpp"
#include "midi/answers.hpp"

namespace corvlib {

using midi::k1::Bank;

// A part of a K1's memory, as --only names it: a set of the six blocks of memory_blocks.
struct MemoryPart {
    unsigned blocks = 0; // bit k: midi::k1::memory_blocks[k]
    bool takes(const Bank& b) const;
};
inline constexpr MemoryPart whole_memory{0x3F};
// --only's words, comma-separated, each a memory ("int", "card"), a kind ("singles", "multis")
// or a block ("I", "i", "E", "e", "int-multis", "card-multis"); the part is all they name.
// Nothing, with `why` saying what is wrong, for any other text.
std::optional<MemoryPart> parse_memory_part(const std::string& text, std::string& why);

struct RestoreStep {
    midi::k1::DumpTarget target;
    std::vector<std::uint8_t> dump; // as it goes on the wire: on the K1's channel
    long offset;                    // where it lies in the file
    std::optional<midi::SlotState> state{};
};

struct RestorePlan {
    std::vector<RestoreStep> steps;
    std::vector<Bank> blocks; // the blocks the steps write into, in memory_blocks order
    std::string backup;       // the backup file; empty for none
    bool verify = false;
};

// The steps for the dumps of `dumps` that lie in `part`, on `channel`.
RestorePlan plan_restore(const std::vector<FileDump>& dumps, const MemoryPart& part, int channel);

// A step as the dry run and the progress lines show it: "INT I   32 singles IA1-ID8",
// "IA5     one single", "multi IA-3  one multi".
std::string step_text(const RestoreStep& s);

// The names of the steps from..to-1, runs of consecutive slots or multis joined: "INT I, INT i
// and IA1-IA4".
std::string step_names(const std::vector<RestoreStep>& steps, std::size_t from, std::size_t to);

// "written: INT I and INT i; not confirmed: INT multis; not written: CARD E and CARD e": the steps
// stop at the first that was not written, so each state is one run of steps.
std::string restore_summary(const RestorePlan& plan);

// The data every record of `b` holds once the plan has gone in, by record (32): the last step's
// that writes it, or nothing for a record no step writes.
std::vector<std::optional<std::vector<std::uint8_t>>> expected_records(const RestorePlan& plan,
                                                                       const Bank& b);

} // namespace corvlib
