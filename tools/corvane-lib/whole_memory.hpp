// What `backup` and `restore` share about the K1's six blocks: reading a list of them, each asked
// again and, when it comes spoilt twice, patch by patch; how a block is named and fingerprinted;
// the dated name of a backup and the command line that puts a backup back.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bank_reading.hpp"
#include "command_parts.hpp"
#include "dump_file.hpp"
#include "midi/link.hpp"

namespace corvlib {

// "k1-backup-2025-01-31-142501.syx", after the local time now.
std::string dated_backup_name();

// The backup file of a command that overwrites what a K1 holds: --backup's, a dated name, or ""
// with --no-backup. Nothing, with the usage error on `err`, when the two are given together or
// the name cannot be a backup's.
std::optional<std::string> backup_option(const Parsed& p, std::ostream& err);
// Why `path` cannot be a backup's file name, or "".
std::string backup_name_problem(const std::string& path);

// "INT I", "INT I and INT i", "INT I, INT i and INT multis".
std::string bank_names(const std::vector<Bank>& banks);

// The file of K1 dumps at `path`, read, its skipped messages told on `rep` as warnings and its
// damaged dumps as errors; nothing, with the reason on `rep`, when it cannot be read at all.
std::optional<DumpFile> open_dump_file(const std::string& path, Reporter& rep);

// The first 12 hex digits of the SHA-256 of a block's data bytes alone: its 32 records without
// their checksums, so that neither the channel nor the header changes it.
std::string block_fingerprint(const std::vector<std::uint8_t>& dump, const Bank& b);

// What a block holds: "32 singles IA1-ID8", "32 multis IA-1 to ID-8".
std::string block_contents(const Bank& b);

// The blocks read, as they came, one after another.
struct ReadBlocks {
    std::vector<Bank> blocks;   // those that came whole
    std::vector<Bank> no_card;  // card blocks the K1 had no card for (only with skip_no_card)
    std::vector<std::vector<std::uint8_t>> dumps; // of `blocks`, in order
    std::string failure;       // why the reading stopped; empty when it did not
};

// Reads `blocks` in turn, each as midi::fetch_block does with patch by patch. A block that came
// only patch by patch is told on `rep` as a warning. The first block that does not come whole
// stops the reading (`failure`, in the words of reading_failure with `no_card`), but with
// `skip_no_card` a card block the K1 has no card for is noted and passed over. A port failure or
// an exit signal stops it too.
ReadBlocks read_blocks(midi::Link& link, const std::vector<Bank>& blocks, Reporter& rep,
                       Progress& progress, const std::string& no_card, bool skip_no_card);

// A word for a shell command line: as it is when it holds only letters, digits and _ . / - + =
// : , @, else in single quotes.
std::string shell_word(const std::string& word);

// "corvane-lib restore FILE" and the --port and --channel the user gave (the baud too), so that
// the line works as it stands.
std::string restore_line(const std::string& file, const Parsed& p);

} // namespace corvlib
