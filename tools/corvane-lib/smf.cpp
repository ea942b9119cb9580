#include "smf.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace corvlib {

using midi::k1::sysex_end;
using midi::k1::sysex_start;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

bool tag_is(const Bytes& b, std::size_t at, const char* tag) {
    return b.size() >= at + 4 && std::equal(tag, tag + 4, b.begin() + static_cast<long>(at));
}

// A chunk's type as text, its bytes in hex when they are not plain letters.
std::string tag_text(const Bytes& b, std::size_t at) {
    std::string t;
    bool plain = true;
    for (std::size_t i = at; i < at + 4; ++i) plain = plain && b[i] >= 0x20 && b[i] < 0x7F;
    if (plain)
        return "\"" +
               std::string(b.begin() + static_cast<long>(at),
                           b.begin() + static_cast<long>(at) + 4) +
               "\"";
    for (std::size_t i = at; i < at + 4; ++i) t += (i > at ? " " : "") + hex(b[i]);
    return t;
}

// Builds the stream and checks the framing of every message in it as it goes, so that the
// SysEx reader sees only messages that begin with F0 and end with F7, and every offset it
// reports can be traced back into the file.
class StreamBuilder {
  public:
    explicit StreamBuilder(SmfSysex& out) : out_(out) {}

    // One byte of the file at `at`, as the K1 would receive it.
    void put(std::uint8_t b, std::size_t at) {
        if (b >= 0xF8) return; // real time: no part of any message
        if (open_) {
            if (b < 0x80 || b == sysex_end) {
                append(b, at);
                if (b == sysex_end) open_ = false;
                return;
            }
            error(message_at_, "SysEx message broken off by status byte " + hex(b) + " at offset " +
                                   std::to_string(at) + " before its F7");
            drop_open();
        }
        if (b == sysex_start) {
            open_ = true;
            message_at_ = at;
            message_start_ = out_.stream.size();
        }
        append(b, at);
    }
    bool open() const { return open_; }
    std::size_t message_at() const { return message_at_; }
    // The message begun cannot be finished: none of it goes to the reader.
    void drop_open() {
        if (!open_) return;
        out_.stream.resize(message_start_);
        while (!out_.pieces.empty() && out_.pieces.back().stream_at >= message_start_)
            out_.pieces.pop_back();
        open_ = false;
    }
    void error(std::size_t at, std::string text) {
        out_.errors.push_back({static_cast<long>(at), std::move(text)});
    }

  private:
    void append(std::uint8_t b, std::size_t at) {
        const std::size_t s = out_.stream.size();
        if (out_.pieces.empty() ||
            out_.pieces.back().file_at + (s - out_.pieces.back().stream_at) != at)
            out_.pieces.push_back({s, at});
        out_.stream.push_back(b);
    }

    SmfSysex& out_;
    bool open_ = false;
    std::size_t message_at_ = 0, message_start_ = 0;
};

// One MTrk chunk, its data at [from, to) of the file.
class TrackReader {
  public:
    TrackReader(const Bytes& b, std::size_t from, std::size_t to, int number, StreamBuilder& s)
        : b_(b), at_(from), end_(to), number_(number), s_(s) {}

    void read() {
        // The last channel status, for running status. It is kept across meta and SysEx
        // events, which by the file format cancel it: a sound file never leans on it there,
        // and files that do are read rather than refused.
        std::uint8_t running = 0;
        while (at_ < end_) {
            if (!number()) return;
            if (at_ == end_) return cut("after a delta time");
            const std::size_t event = at_;
            const std::uint8_t status = b_[at_];
            if (status == 0xFF) {
                if (at_ + 1 >= end_) return cut("inside a meta event");
                const std::uint8_t type = b_[at_ + 1];
                at_ += 2;
                std::optional<std::size_t> length = data_length(event);
                if (!length) return;
                at_ += *length;
                if (type == 0x2F) return; // end of track: anything after it is no event
            } else if (status == sysex_start || status == sysex_end) {
                ++at_;
                std::optional<std::size_t> length = data_length(event);
                if (!length) return;
                if (status == sysex_start) {
                    if (s_.open())
                        s_.error(s_.message_at(),
                                 "SysEx message not finished when the next one starts at offset " +
                                     std::to_string(event)),
                            s_.drop_open();
                    s_.put(sysex_start, event);
                }
                // An F7 event continues a message whose F7 is still to come; else its bytes go
                // out as they stand, which may be a whole message too.
                for (std::size_t i = 0; i < *length; ++i) s_.put(b_[at_ + i], at_ + i);
                at_ += *length;
            } else if (status >= 0xF0) {
                s_.error(event, "track " + std::to_string(number_) + ": status byte " +
                                    hex(status) + " is no MIDI file event");
                return;
            } else {
                if (status & 0x80) {
                    running = status;
                    ++at_;
                } else if (!running) {
                    s_.error(event, "track " + std::to_string(number_) + ": data byte " +
                                        hex(status) + " with no status before it");
                    return;
                }
                // Channel messages carry no patches; only their length matters here.
                const std::size_t data = (running & 0xE0) == 0xC0 ? 1 : 2;
                if (end_ - at_ < data) return cut("inside a channel message");
                for (std::size_t i = 0; i < data; ++i)
                    if (b_[at_ + i] & 0x80) {
                        s_.error(at_ + i, "track " + std::to_string(number_) +
                                              ": channel message cut short by byte " +
                                              hex(b_[at_ + i]));
                        return;
                    }
                at_ += data;
            }
        }
    }

  private:
    // A variable-length quantity: at most four bytes of seven bits.
    bool number(std::uint32_t* value = nullptr) {
        const std::size_t from = at_;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_ == end_) return cut("inside a number"), false;
            const std::uint8_t c = b_[at_++];
            v = v << 7 | (c & 0x7F);
            if (!(c & 0x80)) {
                if (value) *value = v;
                return true;
            }
        }
        s_.error(from, "track " + std::to_string(number_) +
                           ": a variable-length number of more than four bytes");
        return false;
    }
    std::optional<std::size_t> data_length(std::size_t event) {
        std::uint32_t length = 0;
        if (!number(&length)) return std::nullopt;
        if (length > end_ - at_) {
            s_.error(event, "track " + std::to_string(number_) + ": the event's " +
                                std::to_string(length) + " bytes run past the end of the track");
            return std::nullopt;
        }
        return length;
    }
    void cut(const char* where) {
        s_.error(end_, "track " + std::to_string(number_) + " ends " + where);
    }

    const Bytes& b_;
    std::size_t at_, end_;
    int number_;
    StreamBuilder& s_;
};

} // namespace

bool is_midi_file(const std::vector<std::uint8_t>& bytes) {
    return tag_is(bytes, 0, "MThd");
}

SmfSysex read_smf(const std::vector<std::uint8_t>& b) {
    SmfSysex out;
    StreamBuilder stream(out);
    auto fail = [&](std::size_t at, std::string text) {
        out.errors.push_back({static_cast<long>(at), std::move(text)});
    };
    if (b.size() < 14 || !is_midi_file(b)) {
        fail(0, "the MIDI file header is cut short");
        return out;
    }
    const std::uint32_t header_length = be32(b, 4);
    if (header_length < 6 || header_length > b.size() - 8) {
        fail(4, "the MIDI file header claims " + std::to_string(header_length) + " bytes");
        return out;
    }
    const int format = b[8] << 8 | b[9];
    const int declared = b[10] << 8 | b[11];
    if (format > 2) {
        fail(8, "MIDI file format " + std::to_string(format) + " is unknown (0, 1 and 2 are read)");
        return out;
    }
    std::size_t at = 8 + header_length;
    while (at < b.size()) {
        if (b.size() - at < 8) {
            out.warnings.push_back({static_cast<long>(at), std::to_string(b.size() - at) +
                                                               " byte(s) after the last chunk "
                                                               "skipped"});
            break;
        }
        const std::uint32_t length = be32(b, at + 4);
        const bool track = tag_is(b, at, "MTrk");
        if (length > b.size() - at - 8) {
            fail(at,
                 (track ? "track " + std::to_string(out.tracks + 1) : "chunk " + tag_text(b, at)) +
                     " claims " + std::to_string(length) + " bytes; the file holds only " +
                     std::to_string(b.size() - at - 8) + " more");
            break;
        }
        if (track) {
            ++out.tracks;
            TrackReader(b, at + 8, at + 8 + length, out.tracks, stream).read();
            if (stream.open()) {
                stream.error(stream.message_at(), "track " + std::to_string(out.tracks) +
                                                      " ends inside this SysEx message");
                stream.drop_open();
            }
        } else {
            out.warnings.push_back(
                {static_cast<long>(at), "chunk " + tag_text(b, at) + " skipped"});
        }
        at += 8 + length;
    }
    if (out.tracks != declared)
        out.warnings.push_back({10, "the header names " + std::to_string(declared) +
                                        " track(s), the file holds " + std::to_string(out.tracks)});
    return out;
}

long file_offset(const SmfSysex& s, long stream_offset) {
    auto after = std::upper_bound(
        s.pieces.begin(), s.pieces.end(), static_cast<std::size_t>(std::max(0L, stream_offset)),
        [](std::size_t v, const StreamPiece& p) { return v < p.stream_at; });
    if (after == s.pieces.begin()) return stream_offset;
    const StreamPiece& p = *(after - 1);
    return static_cast<long>(p.file_at + (static_cast<std::size_t>(stream_offset) - p.stream_at));
}

ReadResult read_patch_input(const std::vector<std::uint8_t>& bytes, std::string& refusal) {
    refusal.clear();
    if (is_midi_file(bytes)) {
        SmfSysex smf = read_smf(bytes);
        ReadResult r = read_sysex_stream(smf.stream);
        for (FoundPatch& p : r.patches) p.offset = file_offset(smf, p.offset);
        for (Diagnostic& d : r.warnings) d.offset = file_offset(smf, d.offset);
        for (Diagnostic& d : r.errors) d.offset = file_offset(smf, d.offset);
        // The file's own faults first, then what its messages hold, each in file order.
        smf.warnings.insert(smf.warnings.end(), r.warnings.begin(), r.warnings.end());
        smf.errors.insert(smf.errors.end(), r.errors.begin(), r.errors.end());
        auto by_offset = [](const Diagnostic& x, const Diagnostic& y) {
            return x.offset < y.offset;
        };
        std::stable_sort(smf.warnings.begin(), smf.warnings.end(), by_offset);
        std::stable_sort(smf.errors.begin(), smf.errors.end(), by_offset);
        r.warnings = std::move(smf.warnings);
        r.errors = std::move(smf.errors);
        return r;
    }
    // Real-time bytes may come first in a recording of the wire.
    auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v < 0xF8; });
    if (first != bytes.end() && *first != sysex_start) {
        refusal = "neither a SysEx file nor a Standard MIDI File (it begins with " + hex(*first) +
                  ", where a SysEx file begins with 0xF0 and a MIDI file with \"MThd\")";
        return {};
    }
    return read_sysex_stream(bytes);
}

} // namespace corvlib
