#include "k1.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

namespace k1sim {

namespace {

constexpr std::uint8_t sysex_start = 0xF0;
constexpr std::uint8_t sysex_end = 0xF7;
constexpr std::uint8_t kawai = 0x40;
constexpr std::uint8_t k1_machine = 0x03;

// Function bytes of the messages the K1 knows.
constexpr std::uint8_t fn_one_request = 0x00;
constexpr std::uint8_t fn_block_request = 0x01;
constexpr std::uint8_t fn_one_dump = 0x20;
constexpr std::uint8_t fn_block_dump = 0x21;
constexpr std::uint8_t fn_id_request = 0x60;
constexpr std::uint8_t fn_id_answer = 0x61;

// Block numbers: upper singles (slots 1-32 of a memory), lower singles, multis.
constexpr std::uint8_t block_upper = 0x00;
constexpr std::uint8_t block_lower = 0x20;
constexpr std::uint8_t block_multis = 0x40;
constexpr int singles_per_block = 32;

// The longest message the K1 takes is a block dump; anything longer only needs its length.
constexpr std::size_t sysex_keep = 4096;

std::string hex(std::uint8_t b) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

// "IA-1" ... "iD-8" for internal slots, "CA-1" ... "cD-8" for the card, as the K1 shows them.
std::string slot_name(int memory_number, int patch) {
    static const char upper[] = "IC", lower[] = "ic";
    char bank = static_cast<char>('A' + (patch % 32) / 8);
    char text[8];
    std::snprintf(text, sizeof text, "%c%c-%d",
                  patch < 32 ? upper[memory_number] : lower[memory_number], bank, patch % 8 + 1);
    return text;
}

// "A-1" ... "D-8" for the internal multis, "CA-1" ... "CD-8" for the card's.
std::string multi_name(int memory_number, int multi) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%c-%d", memory_number == 1 ? "C" : "",
                  static_cast<char>('A' + multi / 8), multi % 8 + 1);
    return text;
}

bool valid_singles(const std::uint8_t* first, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = first + i * (single_size + 1);
        if (checksum(p, single_size) != p[single_size]) return false;
    }
    return true;
}

} // namespace

// The K1 adds 0xA5 to the byte sum of a patch; only seven bits go on the wire.
std::uint8_t checksum(const std::uint8_t* data, std::size_t n) {
    unsigned sum = 0xA5;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    return static_cast<std::uint8_t>(sum & 0x7F);
}

// A plain two-source patch that sounds the first wave with centred modulation, so that every
// field is inside its range and a librarian reading it back finds nothing odd.
Single init_single() {
    Single s{};
    const char name[] = "Init      ";
    for (int i = 0; i < 10; ++i) s[i] = static_cast<std::uint8_t>(name[i]);
    s[10] = 80;                                    // volume
    s[11] = 0;                                     // poly 1, two sources, no AM
    s[12] = s[13] = s[14] = 50;                    // pressure and vibrato depths, centred
    s[15] = 2;                                     // bend range
    s[16] = 50;                                    // vibrato speed
    s[17] = 0;                                     // triangle LFO, first curve
    s[18] = 50, s[19] = 0, s[20] = 50, s[21] = 50; // auto-bend off
    s[22] = 0;                                     // nothing muted
    for (int src = 0; src < 4; ++src) {
        s[23 + src] = 50;   // fine tune centred
        s[27 + src] = 84;   // no coarse offset
        s[31 + src] = 0;    // wave 1
        s[35 + src] = 0x02; // key track on
        s[39 + src] = 100;  // envelope level
        s[43 + src] = 0;    // delay
        s[47 + src] = 0;    // attack
        s[51 + src] = 50;   // decay
        s[55 + src] = 100;  // sustain
        s[59 + src] = 20;   // release
    }
    for (int i = 63; i < single_size; ++i) s[i] = 50;
    return s;
}

// Eight sections playing IA-1 to IA-8 over the whole keyboard on channel 1, untransposed, at
// full level. Each parameter is stored for all eight sections before the next.
Multi init_multi() {
    Multi m{};
    const char name[] = "Init      ";
    for (int i = 0; i < 10; ++i) m[i] = static_cast<std::uint8_t>(name[i]);
    m[10] = 80; // volume
    for (int sec = 0; sec < 8; ++sec) {
        m[11 + sec] = static_cast<std::uint8_t>(sec); // single
        m[19 + sec] = 0;                              // lowest key
        m[27 + sec] = 127;                            // highest key
        m[35 + sec] = 0;                              // velocity switch off, not muted
        m[43 + sec] = 0;                              // receive channel 1
        m[51 + sec] = 24;                             // no transposition
        m[59 + sec] = 50;                             // tune centred
        m[67 + sec] = 100;                            // level
    }
    return m;
}

K1::K1(Settings s) : settings(std::move(s)) {
    memory.fill(init_single());
    multis.fill(init_multi());
}

Event K1::feed(std::uint8_t b) {
    Event done;
    done.message_done = true;
    // Real-time bytes may come anywhere, even inside a System Exclusive message, and change
    // nothing.
    if (b >= 0xF8) return done;
    if (in_sysex_) {
        if (b < 0x80) {
            if (sysex_.size() < sysex_keep) sysex_.push_back(b);
            ++sysex_length_;
            return {};
        }
        in_sysex_ = false;
        if (b == sysex_end) {
            sysex_.push_back(b);
            ++sysex_length_;
            return sysex_message();
        }
        // Any other status byte ends the message unfinished: the K1 drops it and acts on the
        // new status.
        Event e = feed(b);
        e.message_done = true;
        e.note = e.note.empty() ? "SysEx message cut short" : "SysEx message cut short; " + e.note;
        return e;
    }
    if (b == sysex_start) {
        in_sysex_ = true;
        sysex_.assign(1, b);
        sysex_length_ = 1;
        status_ = 0;
        return {};
    }
    if (b >= 0x80) {
        data_.clear();
        if (b == sysex_end) { // an end without a start
            status_ = 0;
            return done;
        }
        status_ = b;
        switch (b & 0xF0) {
        case 0xC0:
        case 0xD0:
            data_needed_ = 1;
            break;
        case 0xF0:
            data_needed_ = (b == 0xF2) ? 2 : (b == 0xF1 || b == 0xF3) ? 1 : 0;
            break;
        default:
            data_needed_ = 2;
        }
        if (data_needed_ > 0) return {};
        status_ = 0;
        return done;
    }
    if (status_ == 0) return done; // a data byte without a status: nothing to do with it
    data_.push_back(b);
    if (static_cast<int>(data_.size()) < data_needed_) return {};
    Event e = channel_message();
    data_.clear();
    if (status_ >= 0xF0) status_ = 0; // system common messages have no running status
    return e;
}

Event K1::channel_message() {
    Event e;
    e.message_done = true;
    const std::string channel = " channel " + std::to_string((status_ & 0x0F) + 1);
    switch (status_ & 0xF0) {
    case 0x80:
    case 0x90: {
        // A note on at velocity 0 is a note off, as MIDI has it.
        const bool on = (status_ & 0xF0) == 0x90 && data_[1] != 0;
        e.heard = std::string(on ? "note-on " : "note-off ") + std::to_string(data_[0]) +
                  " velocity " + std::to_string(data_[1]) + channel;
        break;
    }
    case 0xC0:
        e.heard = "program " + std::to_string(data_[0]) + channel;
        if ((status_ & 0x0F) == settings.channel - 1) program = data_[0];
        break;
    default:
        break;
    }
    return e;
}

Event K1::sysex_message() {
    Event e;
    e.message_done = true;
    const Bytes& m = sysex_;
    const std::size_t n = sysex_length_;
    if (n < 5 || m[1] != kawai) {
        e.note = "not for a Kawai instrument";
        return e;
    }
    if (m[2] != settings.channel - 1) {
        e.note = "for channel " + std::to_string(m[2] + 1) + ", not ours";
        return e;
    }
    const std::uint8_t fn = m[3];
    if (settings.sysex_off && (fn != fn_id_request || settings.sysex_off_silent)) {
        e.note = "SysEx receive is off";
        return e;
    }
    if (fn == fn_id_request && n == 5) {
        e.answer = header(fn_id_answer);
        e.answer->push_back(sysex_end);
        return e;
    }
    if (n < 7 || m[4] != 0x00 || m[5] != k1_machine) {
        e.note = "not for a K1";
        return e;
    }
    // Writes: too short to name a slot is as bad as a wrong length.
    if (fn == fn_one_dump || fn == fn_block_dump) {
        std::uint8_t code = answer_write_error;
        if (n >= 10) {
            code = fn == fn_one_dump ? write_single(m[6], m[7], m.data(), n)
                                     : write_block(m[6], m[7], m);
        }
        e.answer = write_answer(code);
        return e;
    }
    if (fn != fn_one_request && fn != fn_block_request) {
        e.note = "function " + hex(fn) + " is not simulated";
        return e;
    }
    if (n != 9) {
        e.note = "request of the wrong length";
        return e;
    }
    const int mm = m[6];
    const int number = m[7];
    if (mm > 1) {
        e.note = "no memory " + hex(m[6]);
        return e;
    }
    if (mm == 1 && !settings.card) {
        e.answer = write_answer(answer_no_card);
        return e;
    }
    if (fn == fn_one_request) {
        if (number >= singles_per_memory + multis_per_memory) {
            e.note = "no patch " + hex(m[7]);
            return e;
        }
        e.answer = number < singles_per_memory ? single_dump(mm, number) : multi_dump(mm, number);
        return e;
    }
    if (number != block_upper && number != block_lower && number != block_multis) {
        e.note = "no block " + hex(m[7]);
        return e;
    }
    ++block_requests;
    if (settings.drop_block.count(block_requests)) {
        e.note = "block request " + std::to_string(block_requests) + " dropped";
        return e;
    }
    ++block_answers;
    e.answer = number == block_multis
                   ? multi_block_dump(mm, settings.reply_channel.value_or(settings.channel))
                   : block_dump(mm, number, settings.reply_channel.value_or(settings.channel));
    if (settings.damage_block.count(block_answers)) {
        // One bit of the first patch's first byte: its checksum no longer matches.
        (*e.answer)[8] ^= 0x01;
        e.note = "block answer " + std::to_string(block_answers) + " damaged";
    }
    return e;
}

// The message is checked whole before anything is written, as the K1 does: a damaged message
// is a write error whatever the switches say.
std::uint8_t K1::write_single(int mm, int pp, const std::uint8_t* m, std::size_t n) {
    if (mm > 1) return answer_write_error;
    bool is_single = pp < singles_per_memory;
    if (is_single) {
        if (n != single_dump_size || checksum(m + 8, single_size) != m[8 + single_size])
            return answer_write_error;
    } else if (pp < singles_per_memory + multis_per_memory) {
        if (n != multi_dump_size || checksum(m + 8, multi_size) != m[8 + multi_size])
            return answer_write_error;
    } else {
        return answer_write_error;
    }
    if (std::uint8_t refused = write_refusal(mm)) return refused;
    ++writes;
    if (is_single) {
        if (settings.stuck_slots.count(mm * singles_per_memory + pp)) return answer_written;
        Single& slot = memory[mm * singles_per_memory + pp];
        for (int i = 0; i < single_size; ++i) slot[i] = m[8 + i];
    } else {
        Multi& slot = multis[mm * multis_per_memory + pp - singles_per_memory];
        for (int i = 0; i < multi_size; ++i) slot[i] = m[8 + i];
    }
    return answer_written;
}

std::uint8_t K1::write_block(int mm, int bb, const Bytes& m) {
    if (mm > 1) return answer_write_error;
    const std::size_t n = sysex_length_;
    bool singles = bb == block_upper || bb == block_lower;
    if (singles) {
        if (n != block_dump_size || !valid_singles(m.data() + 8, singles_per_block))
            return answer_write_error;
    } else if (bb == block_multis) {
        if (n != multi_block_dump_size) return answer_write_error;
        for (int i = 0; i < singles_per_block; ++i) {
            const std::uint8_t* p = m.data() + 8 + i * (multi_size + 1);
            if (checksum(p, multi_size) != p[multi_size]) return answer_write_error;
        }
    } else {
        return answer_write_error;
    }
    if (std::uint8_t refused = write_refusal(mm)) return refused;
    ++writes;
    for (int i = 0; i < singles_per_block; ++i) {
        if (singles) {
            if (settings.stuck_slots.count(mm * singles_per_memory + bb + i)) continue;
            Single& slot = memory[mm * singles_per_memory + bb + i];
            const std::uint8_t* p = m.data() + 8 + i * (single_size + 1);
            for (int j = 0; j < single_size; ++j) slot[j] = p[j];
        } else {
            Multi& slot = multis[mm * multis_per_memory + i];
            const std::uint8_t* p = m.data() + 8 + i * (multi_size + 1);
            for (int j = 0; j < multi_size; ++j) slot[j] = p[j];
        }
    }
    return answer_written;
}

// What stops a good dump from being stored, in the order the K1 is taken to check it; 0 when
// nothing does.
std::uint8_t K1::write_refusal(int mm) const {
    if (settings.write_error) return answer_write_error;
    if (mm == 1 && !settings.card) return answer_no_card;
    if (settings.protect) return answer_protected;
    if (settings.protect_after_writes && writes >= *settings.protect_after_writes)
        return answer_protected;
    return 0;
}

Bytes K1::header(std::uint8_t function) const {
    return header(function, settings.reply_channel.value_or(settings.channel));
}

Bytes K1::header(std::uint8_t function, int channel) const {
    return {sysex_start, kawai, static_cast<std::uint8_t>(channel - 1), function, 0x00, k1_machine};
}

Bytes K1::write_answer(std::uint8_t code) const {
    Bytes a = header(code);
    a.push_back(sysex_end);
    return a;
}

Bytes K1::single_dump(int mm, int pp) const {
    Bytes a = header(fn_one_dump);
    a.push_back(static_cast<std::uint8_t>(mm));
    a.push_back(static_cast<std::uint8_t>(pp));
    const Single& s = memory[mm * singles_per_memory + pp];
    a.insert(a.end(), s.begin(), s.end());
    a.push_back(checksum(s.data(), s.size()));
    a.push_back(sysex_end);
    return a;
}

Bytes K1::multi_dump(int mm, int pp) const {
    Bytes a = header(fn_one_dump);
    a.push_back(static_cast<std::uint8_t>(mm));
    a.push_back(static_cast<std::uint8_t>(pp));
    const Multi& s = multis[mm * multis_per_memory + pp - singles_per_memory];
    a.insert(a.end(), s.begin(), s.end());
    a.push_back(checksum(s.data(), s.size()));
    a.push_back(sysex_end);
    return a;
}

Bytes K1::multi_block_dump(int mm, int channel) const {
    Bytes a = header(fn_block_dump, channel);
    a.push_back(static_cast<std::uint8_t>(mm));
    a.push_back(block_multis);
    for (int i = 0; i < multis_per_memory; ++i) {
        const Multi& s = multis[mm * multis_per_memory + i];
        a.insert(a.end(), s.begin(), s.end());
        a.push_back(checksum(s.data(), s.size()));
    }
    a.push_back(sysex_end);
    return a;
}

Bytes K1::block_dump(int mm, int bb, int channel) const {
    Bytes a = header(fn_block_dump, channel);
    a.push_back(static_cast<std::uint8_t>(mm));
    a.push_back(static_cast<std::uint8_t>(bb));
    for (int i = 0; i < singles_per_block; ++i) {
        const Single& s = memory[mm * singles_per_memory + bb + i];
        a.insert(a.end(), s.begin(), s.end());
        a.push_back(checksum(s.data(), s.size()));
    }
    a.push_back(sysex_end);
    return a;
}

Bytes K1::memory_dump() const {
    Bytes all;
    for (int mm = 0; mm < 2; ++mm) {
        for (const Bytes& b : {block_dump(mm, block_upper, settings.channel),
                               block_dump(mm, block_lower, settings.channel),
                               multi_block_dump(mm, settings.channel)})
            all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

namespace {

// A name of ten characters that tells the slot and the seed, e.g. "IA-1 s7   ".
template <std::size_t N>
void put_name(std::array<std::uint8_t, N>& p, const std::string& slot, std::uint32_t seed) {
    char text[16];
    std::snprintf(text, sizeof text, "%-4s s%-4u", slot.c_str(),
                  static_cast<unsigned>(seed % 10000));
    for (int i = 0; i < 10; ++i) p[i] = static_cast<std::uint8_t>(text[i]);
}

} // namespace

// std::mt19937 is the same on every library; the values are taken by remainder, since the
// standard's distributions may differ between libraries.
void scramble(K1& k1, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto upto = [&](unsigned hi) { return static_cast<std::uint8_t>(rng() % (hi + 1)); };
    for (int slot = 0; slot < slot_count; ++slot) {
        Single& s = k1.memory[slot];
        put_name(s, slot_name(slot / singles_per_memory, slot % singles_per_memory), seed);
        s[10] = upto(99);
        s[11] = upto(0x7F);
        if ((s[11] & 0x03) == 0x03) s[11] &= 0x7E; // poly mode 0-2: 3 is none
        for (int i = 12; i <= 14; ++i) s[i] = upto(100);
        s[15] = upto(12);
        s[16] = upto(100);
        s[17] = upto(0x3F);
        for (int i = 18; i <= 21; ++i) s[i] = upto(100);
        s[22] = upto(0x0F);
        for (int src = 0; src < 4; ++src) {
            s[23 + src] = upto(100);
            s[35 + src] = upto(0x7F);
            // Coarse tune when the source follows the keys, a fixed key otherwise.
            s[27 + src] =
                (s[35 + src] & 0x02) ? static_cast<std::uint8_t>(60 + upto(48)) : upto(127);
            s[31 + src] = upto(0x7F);
        }
        for (int i = 39; i < single_size; ++i) s[i] = upto(100);
    }
    for (int m = 0; m < multi_count; ++m) {
        Multi& p = k1.multis[m];
        put_name(p, multi_name(m / multis_per_memory, m % multis_per_memory), seed);
        p[10] = upto(99);
        for (int sec = 0; sec < 8; ++sec) {
            p[11 + sec] = upto(63);
            const std::uint8_t a = upto(127), b = upto(127);
            p[19 + sec] = std::min(a, b);
            p[27 + sec] = std::max(a, b);
            p[35 + sec] = upto(0x7F) & 0x73; // poly mode 0-3, output, play mode bit
            p[43 + sec] = upto(0x7F);
            p[51 + sec] = upto(48);
            p[59 + sec] = upto(100);
            p[67 + sec] = upto(100);
        }
    }
}

std::optional<std::string> load_syx(K1& k1, const Bytes& file, std::vector<std::string>& warnings) {
    int loaded = 0;
    std::size_t i = 0;
    while (i < file.size()) {
        const std::string at = "offset " + std::to_string(i);
        if (file[i] != sysex_start)
            return "byte " + hex(file[i]) + " at " + at + " is outside a SysEx message";
        std::size_t j = i + 1;
        while (j < file.size() && file[j] < 0x80) ++j;
        if (j == file.size()) return "the message at " + at + " has no end (F7)";
        if (file[j] != sysex_end)
            return "the message at " + at + " is cut short by byte " + hex(file[j]);
        const std::uint8_t* m = file.data() + i;
        const std::size_t n = j - i + 1;
        i = j + 1;
        if (n < 10 || m[1] != kawai || m[4] != 0x00 || m[5] != k1_machine ||
            (m[3] != fn_one_dump && m[3] != fn_block_dump)) {
            warnings.push_back("skipped the message at " + at + ": not a K1 dump");
            continue;
        }
        const int mm = m[6];
        const int number = m[7];
        if (mm > 1) return "the dump at " + at + " names memory " + hex(m[6]);
        const bool block = m[3] == fn_block_dump;
        const bool multi = block ? number == block_multis : number >= singles_per_memory;
        if (block ? (number != block_upper && number != block_lower && !multi)
                  : number >= singles_per_memory + multis_per_memory)
            return "the dump at " + at + " names patch " + hex(m[7]);
        const std::size_t want = block ? (multi ? multi_block_dump_size : block_dump_size)
                                       : (multi ? multi_dump_size : single_dump_size);
        if (n != want)
            return "the dump at " + at + " is " + std::to_string(n) + " bytes long, not " +
                   std::to_string(want);
        const int size = multi ? multi_size : single_size;
        const int count = block ? singles_per_block : 1;
        const int first = block ? (multi ? 0 : number) : number - (multi ? singles_per_memory : 0);
        for (int p = 0; p < count; ++p) {
            const std::uint8_t* d = m + 8 + p * (size + 1);
            if (checksum(d, static_cast<std::size_t>(size)) != d[size])
                return "the dump at " + at + " has a bad checksum for " +
                       (multi ? multi_name(mm, first + p) : slot_name(mm, first + p));
        }
        if (mm == 1 && !k1.settings.card) {
            warnings.push_back("skipped the card dump at " + at + ": no --card");
            continue;
        }
        for (int p = 0; p < count; ++p) {
            const std::uint8_t* d = m + 8 + p * (size + 1);
            std::uint8_t* slot = multi ? k1.multis[mm * multis_per_memory + first + p].data()
                                       : k1.memory[mm * singles_per_memory + first + p].data();
            std::copy(d, d + size, slot);
            ++loaded;
        }
    }
    if (loaded == 0) return std::string("it holds no K1 single or multi dump");
    return std::nullopt;
}

} // namespace k1sim
