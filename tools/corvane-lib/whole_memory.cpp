/*
 * Helpers for saving blocks of the K1's memory to a file and putting them back: they settle the
 * backup's name, fetch blocks over the link, open a dump file, and word the texts about blocks and
 * the command that restores them. Problems come back as values: a function that returns a reason
 * gives an empty string for none, and nullopt means the error has already been reported.
 */
#include "whole_memory.hpp"

#include <algorithm>
#include <ctime>

#include "link_options.hpp"
#include "output.hpp"
#include "midi/port_failure.hpp"
#include "platform/exits.hpp"
#include "sha256.hpp"

namespace corvlib {

// Local time to the second, so two calls within one second give the same name. Empty when the time
// cannot be converted.
std::string dated_backup_name() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    char buf[40] = "";
    if (::localtime_r(&t, &tm))
        std::strftime(buf, sizeof buf, "k1-backup-%Y-%m-%d-%H%M%S.syx", &tm);
    return buf;
}

std::string backup_name_problem(const std::string& path) {
    if (path.empty()) return "a backup needs a file name";
    if (path == "-") return "the backup goes to a file, not to standard output";
    return {};
}

// Besides nullopt the caller has two outcomes to tell apart: an empty string means no backup is
// wanted, anything else is the path, which is the dated name unless --backup gives one.
std::optional<std::string> backup_option(const Parsed& p, std::ostream& err) {
    if (p.has("--no-backup") && p.has("--backup")) {
        usage_error(err, "--backup and --no-backup exclude each other");
        return std::nullopt;
    }
    if (p.has("--no-backup")) return std::string();
    std::string path = p.has("--backup") ? p.values.at("--backup") : dated_backup_name();
    if (std::string why = path.empty() ? "--backup needs a file name" : backup_name_problem(path);
        !why.empty()) {
        usage_error(err, why);
        return std::nullopt;
    }
    return path;
}

std::string bank_names(const std::vector<Bank>& banks) {
    std::string text;
    for (std::size_t k = 0; k < banks.size(); ++k)
        text += (k ? (k + 1 == banks.size() ? " and " : ", ") : "") + std::string(banks[k].name);
    return text;
}

std::optional<DumpFile> open_dump_file(const std::string& path, Reporter& rep) {
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty()) {
        rep.error(why);
        return std::nullopt;
    }
    std::string refusal;
    DumpFile file = read_dump_file(bytes, refusal);
    if (!refusal.empty()) {
        rep.error(path + ": " + refusal);
        return std::nullopt;
    }
    // Errors inside the dump are reported but do not withhold it; the caller still gets the file
    // and its errors list.
    report_diagnostics(rep, path, file.warnings, file.errors, file.unshown);
    return file;
}

std::string block_fingerprint(const std::vector<std::uint8_t>& dump, const Bank& b) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < midi::k1::block_patches; ++i) {
        const auto r = midi::k1::block_record(dump, b, i);
        data.insert(data.end(), r.begin(), r.end());
    }
    // Twelve hex digits are the first 48 bits of the digest, which covers the records in block
    // order.
    return sha256_hex(data).substr(0, 12);
}

std::string block_contents(const Bank& b) {
    const int last = midi::k1::block_patches - 1;
    return b.of_multis() ? "32 multis " + midi::k1::record_text(b, 0) + " to " +
                               midi::k1::record_text(b, last)
                         : "32 singles " + midi::k1::record_text(b, 0) + "-" +
                               midi::k1::record_text(b, last);
}

// Blocks read before a failure stay in the result, so a caller must look at failure before taking
// it as complete.
ReadBlocks read_blocks(midi::Link& link, const std::vector<Bank>& blocks, Reporter& rep,
                       Progress& progress, const std::string& no_card, bool skip_no_card) {
    ReadBlocks got;
    try {
        for (const Bank& b : blocks) {
            midi::Fetched f = midi::fetch_block(link, b, true, progress.watching(b));
            progress.end_line();
            if (f.no_card() && skip_no_card) {
                got.no_card.push_back(b);
                continue;
            }
            if (f.kind != midi::Fetched::Kind::whole) {
                got.failure = reading_failure(f, b, link.channel, no_card);
                return got;
            }
            if (!f.spoilt_block.empty())
                rep.warn(std::string(b.name) + " came spoilt twice (" + f.spoilt_block +
                         "), so it was asked for patch by patch: the MIDI interface may damage "
                         "or drop long SysEx messages");
            // Pushed as a pair: dumps[k] belongs to blocks[k]. A block skipped for want of a card
            // enters neither, so positions may differ from those in the request.
            got.blocks.push_back(b);
            got.dumps.push_back(std::move(f.dump));
        }
    } catch (const midi::PortFailure& e) {
        got.failure = port_trouble(e.reason);
    } catch (const platform::ProgramExit& e) {
        got.failure = port_trouble(e);
    }
    // A throw out of fetch_block skips the end_line in the loop, so the progress line is ended
    // here.
    progress.end_line();
    return got;
}

std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./-+=:,@").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string out = "'";
    // Inside single quotes a shell takes everything literally but the quote itself, which has to
    // be closed, escaped and reopened: it's becomes 'it'\''s'. An empty word comes out as '',
    // since without quotes the argument would vanish.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string restore_line(const std::string& file, const Parsed& p) {
    std::string line = "corvane-lib restore " + shell_word(file);
    // Only the options that were given are repeated, each value quoted, so that the line can be
    // pasted as it stands.
    for (const char* o : {"--port", "--channel", "--baud"})
        if (auto v = p.values.find(o); v != p.values.end())
            line += std::string(" ") + o + " " + shell_word(v->second);
    return line;
}

} // namespace corvlib
