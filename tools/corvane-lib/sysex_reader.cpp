/*
 * Cuts a byte stream into messages from F0 to F7, hands each whole one to take_message, and
 * gathers patches, multi counts and diagnostics in one Reading that lasts for the whole call.
 * take_message sorts the messages by maker, length, function and number, with each length test
 * placed before the reads that depend on it. A bad message is noted and the scan goes on behind
 * it, so one pass reports on the whole stream.
 */
#include "sysex_reader.hpp"

#include "midi/k1_messages.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

namespace corvlib {

namespace {

using namespace midi::k1;

std::string hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

struct Reading {
    ReadResult r;
    // The keys hold views, not copies, so a kind passed to note must outlive the Reading; the
    // callers here pass string literals.
    std::map<std::pair<bool, std::string_view>, long> seen; // (error, kind) -> how many

    // `text` makes the message; it is called only for one that is kept.
    template <class Text> void note(bool error, long at, std::string_view kind, Text text) {
        // Counted before the test, so the total stays right for kinds past the limit, and text()
        // is not run for those.
        if (++seen[{error, kind}] > diagnostics_per_kind) return;
        (error ? r.errors : r.warnings).push_back({at, text(), std::string(kind)});
    }
};

// Takes the singles out of one complete message (F0 .. F7 inclusive).
void take_message(const std::uint8_t* m, std::size_t n, long at, Reading& rd) {
    ReadResult& r = rd.r;
    auto warn = [&](std::string_view kind, auto text) { rd.note(false, at, kind, text); };
    auto fail = [&](std::string_view kind, auto text) { rd.note(true, at, kind, text); };
    if (n < 3) {
        warn("empty SysEx messages", [] { return std::string("empty SysEx message skipped"); });
        return;
    }
    if (m[1] != kawai_id) {
        warn("other makers' messages",
             [&] { return "SysEx message of another maker (ID " + hex(m[1]) + ") skipped"; });
        return;
    }
    if (n < 7 || !is_k1_message({m, n})) {
        warn("Kawai messages not for a K1",
             [] { return std::string("Kawai message that is not for a K1 skipped"); });
        return;
    }
    // The K1's own answers (F0 40 0n ff 00 03 F7) name no patch.
    if (n <= 8) {
        warn("K1 messages that are not single dumps", [&] {
            return "K1 message (function " + hex(m[3]) + ") is not a single dump, skipped";
        });
        return;
    }
    // Past the length test above, m[7] is a byte of the body and not the closing F7.
    const std::uint8_t fn = m[3], number = m[7];
    auto take = [&](const std::uint8_t* data, int index_in_block) {
        // The checksum stands right behind the single_size bytes it covers. A patch that fails is
        // left out and takes no number, while the rest of its block is still read.
        std::uint8_t want = checksum(data, single_size);
        if (data[single_size] != want) {
            fail("bad checksums", [&] {
                std::string where =
                    index_in_block < 0
                        ? std::string("single dump")
                        : "patch " + std::to_string(index_in_block + 1) + " of the block dump";
                return "bad checksum in " + where + ": " + hex(data[single_size]) + ", expected " +
                       hex(want);
            });
            return;
        }
        FoundPatch p{};
        std::copy(data, data + single_size, p.data.begin());
        p.offset = at;
        p.number = static_cast<int>(r.patches.size()) + 1;
        const int memory = m[6], first = index_in_block < 0 ? number : number + index_in_block;
        // Memory 1 follows the 64 slots of memory 0: m[6] = 1 with number 10 gives 1 * 64 + 10 =
        // 74. A higher m[6] names no slot.
        p.slot = memory <= 1 ? memory * 64 + first : -1;
        r.patches.push_back(p);
    };
    if (fn == fn_one_dump && number < first_multi_number) {
        // The exact length keeps the reads in take inside the message: 8 header bytes, 87 of data,
        // a checksum and F7 make 97.
        if (n != single_dump_size) {
            fail("single dumps of the wrong length", [&] {
                return (n < single_dump_size ? "truncated single dump: "
                                             : "overlong single dump: ") +
                       std::to_string(n) + " bytes, expected 97";
            });
            return;
        }
        take(m + header_size, -1);
    } else if (fn == fn_one_dump && number <= last_multi_number) {
        // A library keeps singles only; the multis are counted, for `restore` to put back.
        if (n == multi_dump_size)
            ++r.multis;
        else
            warn("multi dumps of the wrong length",
                 [] { return std::string("multi dump of the wrong length skipped"); });
    } else if (fn == fn_block_dump &&
               (number == block_upper_singles || number == block_lower_singles)) {
        if (n != block_dump_size) {
            fail("block dumps of the wrong length", [&] {
                return (n < block_dump_size ? "truncated block dump: " : "overlong block dump: ") +
                       std::to_string(n) + " bytes, expected 2825";
            });
            return;
        }
        // Each record is 88 bytes, data and checksum, so the third patch (i = 2) starts at 8 + 2 *
        // 88 = 184. The length test above makes room for all 32: 8 + 32 * 88 + 1 = 2825.
        for (int i = 0; i < block_patches; ++i) take(m + header_size + i * (single_size + 1), i);
    } else if (fn == fn_block_dump && number == block_multis) {
        if (n == multi_block_dump_size)
            r.multis += block_patches;
        else
            warn("multi dumps of the wrong length",
                 [] { return std::string("multi block dump of the wrong length skipped"); });
    } else {
        warn("K1 messages that are not single dumps", [&] {
            return "K1 message (function " + hex(fn) + ", number " + hex(number) +
                   ") is not a single dump, skipped";
        });
    }
}

} // namespace

ReadResult read_sysex_stream(const std::vector<std::uint8_t>& b) {
    Reading rd;
    std::size_t i = 0;
    const std::size_t n = b.size();
    while (i < n) {
        if (b[i] != sysex_start) {
            std::size_t from = i;
            while (i < n && b[i] != sysex_start) ++i;
            rd.note(false, static_cast<long>(from), "bytes outside SysEx messages", [&] {
                return std::to_string(i - from) + " byte(s) outside any SysEx message skipped";
            });
            continue;
        }
        // A message ends at F7; any other status byte before it means it was cut off. Real-time
        // bytes (F8-FF) may fall inside a message on the wire and are no part of it.
        std::size_t j = i + 1;
        bool real_time = false;
        while (j < n && (b[j] < 0x80 || b[j] >= 0xF8)) real_time |= b[j++] >= 0xF8;
        if (j == n || b[j] != sysex_end) {
            rd.note(true, static_cast<long>(i), "truncated SysEx messages", [&] {
                std::string why =
                    j == n ? "file ends"
                           : "status byte " + hex(b[j]) + " at offset " + std::to_string(j);
                return "truncated SysEx message (" + why + " before its F7)";
            });
            if (j == n) break;
            // Resumes at the byte that broke the message, not behind it: in F0 40 F0 .. F7 that
            // byte starts the next message, which would otherwise be lost.
            i = j;
            continue;
        }
        // take_message reads fixed positions and compares exact lengths, so real-time bytes have
        // to go first. The offset passed on is still that of the F0 in b.
        if (real_time) {
            std::vector<std::uint8_t> m;
            std::copy_if(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(j) + 1,
                         std::back_inserter(m), [](std::uint8_t v) { return v < 0xF8; });
            take_message(m.data(), m.size(), static_cast<long>(i), rd);
        } else {
            take_message(&b[i], j - i + 1, static_cast<long>(i), rd);
        }
        i = j + 1;
    }
    // With eight of a kind, five were kept and an entry with count 3 is added here.
    for (const auto& [key, count] : rd.seen)
        if (count > diagnostics_per_kind)
            rd.r.unshown.push_back(
                {std::string(key.second), count - diagnostics_per_kind, key.first});
    // rd.r is a member of a local, which a plain return would copy, patches and all.
    return std::move(rd.r);
}

} // namespace corvlib
