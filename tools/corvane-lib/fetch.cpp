/*
 * Asks a K1 for its patch banks over MIDI and writes them as a library, and with --syx also as raw
 * SysEx. fetch_command checks the options and paths, then runs fetch_bank for one bank after
 * another; this sends block_request, collects the answer with receive_block and has block_problem
 * judge it, asking again when it is no good. Nothing is written until all banks have arrived
 * whole, so a failure on the way leaves no partial library. fetch_bank_dump offers the same
 * exchange for a single bank on a port that the caller has opened.
 */
#include "fetch.hpp"

#include <algorithm>
#include <ctime>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "commands.hpp"
#include "library/library.hpp"
#include "library_file.hpp"
#include "library_rules.hpp"
#include "midi/mpu.hpp"
#include "midi/port_failure.hpp"
#include "midi/ports.hpp"
#include "output.hpp"
#include "platform/exits.hpp"
#include "send_command.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

using midi::MpuPort;
using Bytes = std::vector<std::uint8_t>;

using midi::k1::fn_block_request;
using midi::k1::midi_baud;
constexpr std::uint8_t answer_no_card = midi::k1::code_no_card;
constexpr int record_size = single_size + 1; // a patch and its checksum inside a block

std::string bank_name(const Bank& b) {
    return right_trim(b.group);
}

// A bar on standard error while a bank comes in; only when someone is watching it.
class Progress {
  public:
    Progress(std::ostream& err, bool on) : err_(err), on_(on) {}
    ~Progress() { end_line(); }

    void start(const Bank& b, int attempt) {
        bank_ = bank_name(b);
        attempt_ = attempt;
        shown_ = -1;
        // shown_ is -1 here, so the empty bar is drawn for a new attempt whatever the last one
        // showed.
        show(0);
    }
    void show(std::size_t bytes) {
        if (!on_) return;
        const int width = 32;
        // Rounds down and caps at the full size, so the bar fills up only when the whole length is
        // there; half the bytes give 16 of 32 marks.
        const int filled = static_cast<int>(std::min<std::size_t>(bytes, block_dump_size) * width /
                                            block_dump_size);
        // Called for each byte of a block, so it redraws only when another mark is due. The start
        // and the full length are drawn in any case, which leaves the final count right.
        if (filled == shown_ && bytes != 0 && bytes < block_dump_size) return;
        shown_ = filled;
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(width, '.');
        std::string count = std::to_string(std::min<std::size_t>(bytes, block_dump_size));
        count.insert(0, 4 - std::min<std::size_t>(count.size(), 4), ' ');
        err_ << "\rcorvane-lib: " << bank_
             << (bank_.size() < 6 ? std::string(6 - bank_.size(), ' ') : "") << " [" << bar << "] "
             << count << "/" << block_dump_size
             << (attempt_ > 1 ? " (asked again)" : "             ") << std::flush;
        line_open_ = true;
    }
    // May be called repeatedly: the newline comes only if a bar is open. Errors printed after it
    // therefore start on a line of their own.
    void end_line() {
        if (line_open_) err_ << "\n" << std::flush;
        line_open_ = false;
    }

  private:
    std::ostream& err_;
    bool on_;
    std::string bank_;
    int attempt_ = 1;
    int shown_ = -1;
    bool line_open_ = false;
};

// What came back for one request.
struct Reception {
    enum class Kind {
        nothing,  // no message for us before the deadline
        block,    // a block dump for this channel, ended by F7 (still to be checked)
        cut,      // the start of one, then silence or another message
        answered, // a K1 answer instead of data (bytes[3] is its code)
    };
    Kind kind = Kind::nothing;
    Bytes bytes;
};

// Collects the answer to a block request until `deadline`. The K1's MIDI OUT may carry other
// traffic too: real-time bytes may fall anywhere, even inside a SysEx message, and other
// devices' messages are passed over. Only a message that starts F0 40 0n is taken for the K1's.
Reception receive_block(MpuPort& p, int channel, MpuPort::Clock::time_point deadline,
                        Progress& progress) {
    Reception r;
    Bytes msg;
    bool in_sysex = false;
    const std::uint8_t ch = channel_byte(channel);
    // While a message is being collected msg[0] is F0, since msg is begun with that byte alone, so
    // the tests start at index 1.
    auto ours = [&] { return msg.size() >= 3 && msg[1] == kawai_id && msg[2] == ch; };
    auto is_block = [&] { return ours() && msg.size() >= 4 && msg[3] == fn_block_dump; };
    // A port that never stops sending always has a byte waiting: the deadline is looked at
    // before each one, not only when the port falls silent.
    while (p.now() < deadline && p.wait_input_until(deadline)) {
        const std::uint8_t b = p.read_data();
        // Dropped before any other test; further down, such a byte would count as a status byte
        // and break off the message.
        if (b >= midi::k1::first_real_time) continue;
        if (!in_sysex) {
            if (b == sysex_start) in_sysex = true, msg.assign(1, b);
            continue;
        }
        if (b & 0x80 && b != sysex_end) {
            // A status byte ends a SysEx message that lacks its F7.
            if (is_block()) {
                r.kind = Reception::Kind::cut;
                r.bytes = std::move(msg);
                return r;
            }
            // The interrupting byte may itself be the F0 of a new message, which is then kept as
            // its first byte. After any other status byte, data is ignored until the next F0.
            in_sysex = b == sysex_start;
            msg.assign(in_sysex ? 1 : 0, b);
            continue;
        }
        msg.push_back(b);
        if (is_block()) progress.show(msg.size());
        if (b == sysex_end) {
            in_sysex = false;
            if (is_block()) {
                r.kind = Reception::Kind::block;
                r.bytes = std::move(msg);
                return r;
            }
            if (ours() && msg.size() >= 4 && msg[3] >= midi::k1::first_answer_code &&
                msg[3] <= midi::k1::last_answer_code) {
                r.kind = Reception::Kind::answered;
                r.bytes = std::move(msg);
                return r;
            }
            continue; // another device's message, or one the K1 sent for something else
        }
        // Nothing of the K1's is this long; the F7 is lost and more is piling on.
        if (msg.size() > block_dump_size) {
            // An overlong block is handed over as a block, one byte too long, so that
            // block_problem can say what is wrong with it. Overlong messages of other kinds are
            // dropped and the search goes on.
            if (is_block()) {
                r.kind = Reception::Kind::block;
                r.bytes = std::move(msg);
                return r;
            }
            in_sysex = false;
        }
    }
    // The deadline has passed or input has ended. A whole block would have returned above, so a
    // block still in msg is an unfinished one.
    if (is_block()) {
        r.kind = Reception::Kind::cut;
        r.bytes = std::move(msg);
    }
    return r;
}

// Bytes still arriving from an earlier answer must not be taken for the next one: waits until
// the line has been quiet for a moment, but no longer than one answer takes.
void let_line_settle(MpuPort& p) {
    using namespace std::chrono_literals;
    // The limit is fixed once, while each byte read starts the 150 ms of quiet afresh; without the
    // limit, a device that never stops sending would hold the loop for ever.
    const auto limit = p.now() + block_wait;
    while (p.now() < limit && p.wait_input_until(std::min(p.now() + 150ms, limit))) p.read_data();
}

std::string today() {
    // Uses local time. If the time cannot be converted, buf stays empty and the title ends without
    // a date.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    char buf[16] = "";
    if (::localtime_r(&t, &tm)) std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string advice(int channel) {
    return "check that the K1's MIDI OUT is connected back to this port, that the K1 is on MIDI "
           "channel " +
           std::to_string(channel) + " and that its SysEx receive is on";
}

// Returned with brace lists in the order of these fields, so a new field belongs at the end, or
// the returns in fetch_bank must change too.
struct Outcome {
    bool ok = false;
    Bytes dump;
    std::string why; // when not ok: the whole message
    bool no_card = false;
};

// Tries up to block_attempts times and words the failure from the last attempt alone, so an
// earlier one that failed in another way is not mentioned. A port failure is not caught here but
// passes to the caller.
Outcome fetch_bank(MpuPort& p, const Bank& b, int channel, Progress& progress) {
    const std::string name = bank_name(b);
    const Bytes request = block_request(b, channel);
    Reception last;
    std::string last_problem;
    for (int attempt = 1; attempt <= block_attempts; ++attempt) {
        // Leftovers of a damaged or late answer must be gone before the next request, or they
        // would be read as its answer.
        if (attempt > 1) let_line_settle(p);
        progress.start(b, attempt);
        midi::mpu_write(p, request);
        // Counts from whichever is later, the present or the port's wire_free, so that a wire_free
        // still ahead does not use up part of the wait.
        const auto deadline = std::max(p.now(), p.wire_free) + block_wait;
        last = receive_block(p, channel, deadline, progress);
        switch (last.kind) {
        case Reception::Kind::block:
            // Kept for the message after the loop, which uses it only if the last attempt also
            // brought a block; it is then the problem of that very block.
            last_problem = block_problem(last.bytes, b, channel);
            if (last_problem.empty()) {
                progress.end_line();
                return {true, std::move(last.bytes), {}};
            }
            break;
        case Reception::Kind::answered:
            // Asking again would not bring a card, so this ends at once. Other answer codes are
            // tried again. The progress line stays open here; the callers close it.
            if (last.bytes[3] == answer_no_card)
                return {false,
                        {},
                        "the K1 has no memory card, so " + name +
                            " cannot be fetched (leave out --card, or insert the card)",
                        true};
            break;
        case Reception::Kind::cut:
        case Reception::Kind::nothing:
            break;
        }
    }
    progress.end_line();
    const std::string times = " (asked " + std::to_string(block_attempts) + " times)";
    switch (last.kind) {
    case Reception::Kind::block:
        return {false, {}, name + " came damaged" + times + ": " + last_problem};
    case Reception::Kind::cut:
        return {false,
                {},
                name + " came cut short" + times + ": only " + std::to_string(last.bytes.size()) +
                    " of " + std::to_string(block_dump_size) +
                    " bytes; check the MIDI cable and that nothing else sends on this port"};
    case Reception::Kind::answered: {
        static const char hex[] = "0123456789ABCDEF";
        // Index 3 exists, as receive_block reports `answered` only for messages of at least 4
        // bytes. The two hex digits come from the halves of the byte: 74 would print as 4A.
        const std::uint8_t code = last.bytes[3];
        return {false,
                {},
                name + " never came" + times + ": the K1 answered with code " + hex[code >> 4] +
                    hex[code & 15] + " instead; " + advice(channel)};
    }
    case Reception::Kind::nothing:
        break;
    }
    return {false, {}, name + " never came from the K1" + times + "; " + advice(channel)};
}

} // namespace

// The memory and block bytes choose the bank. The dump is expected to carry the same bytes in the
// same places, with fn_block_dump as its function, and block_problem checks that.
Bytes block_request(const Bank& b, int channel) {
    return {sysex_start,      kawai_id, channel_byte(channel),
            fn_block_request, k1_group, k1_machine,
            b.memory,         b.block,  sysex_end};
}

// Returns an empty string for a whole dump, otherwise the end of a sentence that begins with the
// bank's name. The checks run in a needed order: the length must be known to be exact before the
// records are read, because the loop reads at fixed offsets.
std::string block_problem(const Bytes& dump, const Bank& b, int channel) {
    const std::uint8_t head[] = {sysex_start,   kawai_id, channel_byte(channel),
                                 fn_block_dump, k1_group, k1_machine,
                                 b.memory,      b.block};
    // Comparing memory and block as well keeps a late answer for another bank from being stored as
    // this one.
    if (dump.size() < sizeof head || !std::equal(std::begin(head), std::end(head), dump.begin()))
        return "its header is not that of " + bank_name(b) + " on channel " +
               std::to_string(channel);
    // The receiver stops one byte past a block dump's length: a longer one is only known to be
    // longer, not by how much.
    if (dump.size() > block_dump_size)
        return "more than " + std::to_string(block_dump_size) +
               " bytes (no F7 where it should end)";
    if (dump.size() != block_dump_size)
        return std::to_string(dump.size()) + " bytes instead of " + std::to_string(block_dump_size);
    if (dump.back() != sysex_end) return "it does not end with F7";
    std::vector<std::string> bad;
    for (int i = 0; i < block_patches; ++i) {
        // With 87 bytes of patch and 1 of checksum, record 2 starts at 8 + 2 * 88 = 184, and its
        // checksum is at rec[87].
        const std::uint8_t* rec = dump.data() + sizeof head + i * record_size;
        const bool clean =
            std::all_of(rec, rec + record_size, [](std::uint8_t v) { return v < 0x80; });
        if (!clean || k1_checksum(rec, single_size) != rec[single_size])
            bad.push_back(library::slot_text(b.first_slot + i));
    }
    if (bad.empty()) return {};
    // Names the first bad patch and counts the others: three bad ones give the first slot and "and
    // 2 more fail their checksums".
    std::string text = "patch " + bad[0];
    if (bad.size() > 1) text += " and " + std::to_string(bad.size() - 1) + " more";
    return text + (bad.size() > 1 ? " fail their checksums" : " fails its checksum");
}

// The caller must have the port ready for use and handle its exceptions. The bar's destructor ends
// the progress line on each way out, including an exception.
BankFetch fetch_bank_dump(MpuPort& port, const Bank& b, int channel, std::ostream& err,
                          bool progress) {
    Progress bar(err, progress);
    Outcome o = fetch_bank(port, b, channel, bar);
    BankFetch f;
    f.ok = o.ok;
    f.no_card = o.no_card;
    f.dump = std::move(o.dump);
    f.why = std::move(o.why);
    return f;
}

int fetch_command(const Parsed& p, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 1) {
        err << "corvane-lib: fetch needs one output file\n" << usage_text();
        return status_usage;
    }
    const std::string& out_path = p.positional[0];
    const bool force = p.values.count("--force") > 0;
    const bool card = p.values.count("--card") > 0;
    Link link;
    if (!read_link(p, link, err)) return status_usage;
    const int channel = link.channel;
    std::string syx_path;
    if (auto s = p.values.find("--syx"); s != p.values.end()) {
        syx_path = s->second;
        if (syx_path.empty()) return rep.error("--syx needs a file name"), status_usage;
        // Compares names and then the files themselves, since two paths may lead to one file and
        // the second write would replace the first.
        if (syx_path == out_path || same_file(syx_path, out_path))
            return rep.error("the library and --syx must be different files"), status_usage;
    }
    // Refused before the K1 is asked for anything.
    for (const std::string& path : {out_path, syx_path})
        if (!path.empty())
            if (std::string why = output_problem(path, force); !why.empty())
                return rep.error(why), status_failure;

    std::vector<Bank> banks(std::begin(internal_banks), std::end(internal_banks));
    if (card) banks.insert(banks.end(), std::begin(card_banks), std::end(card_banks));

    std::vector<Bytes> dumps;
    std::string failure;
    {
        // The terminal test is about standard error, so it counts only if err is that very stream;
        // a caller that passes another stream gets no bar.
        Progress progress(err, &err == &std::cerr && ::isatty(STDERR_FILENO));
        try {
            // Lives inside the try block, so the port is released before a handler runs and before
            // any file is written.
            std::shared_ptr<MpuPort> port = midi::make_port(link.port, link.baud);
            midi::mpu_enter_uart(*port);
            for (const Bank& b : banks) {
                Outcome o = fetch_bank(*port, b, channel, progress);
                if (!o.ok) {
                    // Stops at the first bank that fails, as the library needs them all. The port
                    // is still reset below.
                    failure = o.why;
                    break;
                }
                dumps.push_back(std::move(o.dump));
            }
            progress.end_line();
            midi::mpu_reset(*port);
        } catch (const midi::PortFailure& e) {
            progress.end_line();
            failure = "the MIDI port does not work: " +
                      (e.reason.empty() ? std::string("no reason given") : e.reason);
        } catch (const platform::ProgramExit& e) {
            progress.end_line();
            failure = "the MIDI port does not work: " +
                      (e.detail.empty() ? std::string("no reason given") : e.detail);
        }
    }
    // An empty `failure` is the sign of success, so each way of failing above must set a text.
    // From here on dumps[k] belongs to banks[k].
    if (!failure.empty()) {
        rep.error(failure);
        err << "corvane-lib: nothing written\n";
        return status_failure;
    }

    std::vector<Group> groups;
    std::size_t patches = 0;
    for (std::size_t k = 0; k < banks.size(); ++k) {
        Group g{banks[k].group, {}};
        for (int i = 0; i < block_patches; ++i) {
            Single data;
            // No bounds check is needed, because block_problem has accepted the dump at its exact
            // length. header_size must match the head that block_problem compares, or patches
            // would be cut at the wrong places.
            const std::uint8_t* rec = dumps[k].data() + midi::k1::header_size + i * record_size;
            std::copy(rec, rec + single_size, data.begin());
            for (const RangeProblem& r : k1_range_problems(data))
                rep.warn(bank_name(banks[k]) + ": patch " +
                         library::slot_text(banks[k].first_slot + i) + ": byte " +
                         std::to_string(r.offset) + " (" + r.field + ") is " +
                         std::to_string(r.value) + ", outside " + r.allowed);
            // A patch with values out of range is kept as the K1 sent it; the problems above are
            // warnings and do not stop the fetch.
            g.entries.push_back(entry_from(data));
            g.entries.back().comment = origin_comment(banks[k].first_slot + i);
        }
        patches += g.entries.size();
        groups.push_back(std::move(g));
    }
    const std::string title =
        std::string(card ? "K1 memory and card" : "K1 memory") + " fetched " + today();
    if (std::string why = write_output(
            out_path, compose_library(groups, title, ListOrder::ascending_attack), force);
        !why.empty()) {
        rep.error(why);
        return status_failure;
    }
    // Written after the library, so a failure here leaves the library in place but still ends with
    // a failure status. The dumps are joined in the order they were fetched, each with its own F0
    // and F7.
    if (!syx_path.empty()) {
        Bytes raw;
        for (const Bytes& d : dumps) raw.insert(raw.end(), d.begin(), d.end());
        if (std::string why = write_output(syx_path, raw, force); !why.empty()) {
            rep.error(why + " (the library was written)");
            return status_failure;
        }
    }
    if (out_path != "-")
        say(err, out_path + ": " + count_of(static_cast<long long>(patches), "patch") + " in " +
                     count_of(static_cast<long long>(groups.size()), "group") + " from the K1");
    return status_ok;
}

} // namespace corvlib
