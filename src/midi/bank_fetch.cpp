#include "midi/bank_fetch.hpp"

#include <algorithm>

#include "midi/mpu.hpp"
#include "midi/send.hpp"

namespace midi {

namespace {

using Clock = MpuPort::Clock;
using namespace std::chrono_literals;

// The dump a request asks for, and how it is judged.
struct Wanted {
    k1::Bytes request;
    std::uint8_t function; // fn_one_dump or fn_block_dump
    std::size_t size;      // its length in bytes
    Clock::duration wait;  // after the request has left
    bool on_card;          // "no card" is an answer only for the card
    std::function<std::string(const k1::Bytes&)> problem;
};

// What came back for one request.
struct Reception {
    enum class Kind { nothing, dump, cut, answered } kind = Kind::nothing;
    k1::Bytes bytes; // dump: ended by F7 or one byte too long, still to be judged
};

// Collects the answer to a request. The K1's MIDI OUT may carry other traffic too: real-time
// bytes may fall anywhere, even inside a SysEx message, and other devices' messages are passed
// over. Only a message that opens with the K1's header on the channel is taken for the K1's.
Reception receive(MpuPort& p, int channel, const Wanted& w, int attempt,
                  const FetchProgress& progress) {
    Reception r;
    k1::Bytes msg;
    bool in_sysex = false;
    auto is_dump = [&] {
        return msg.size() >= 4 && k1::opens_with_header(msg, channel) && msg[3] == w.function;
    };
    auto take = [&](Reception::Kind kind) {
        r.kind = kind;
        r.bytes = std::move(msg);
        return r;
    };
    auto deadline = std::max(p.now(), p.wire_free) + w.wait;
    StoppedTime stopped(p);
    for (;;) {
        // A port that never stops sending always has a byte waiting: the deadline is looked at
        // before each one, not only when the port falls silent.
        deadline += stopped.since_last_look();
        if (p.now() >= deadline) break;
        const bool got = p.wait_input_until(deadline);
        if (const auto s = stopped.since_last_look(); s > Clock::duration::zero()) {
            deadline += s;
            if (!got) continue;
        } else if (!got) {
            break;
        }
        const std::uint8_t b = p.read_data();
        if (k1::is_real_time(b)) continue;
        if (!in_sysex) {
            if (b == k1::sysex_start) in_sysex = true, msg.assign(1, b);
            continue;
        }
        if (b & 0x80 && b != k1::sysex_end) {
            // A status byte ends a SysEx message that lacks its F7.
            if (is_dump()) return take(Reception::Kind::cut);
            in_sysex = b == k1::sysex_start;
            msg.assign(in_sysex ? 1 : 0, b);
            continue;
        }
        msg.push_back(b);
        if (is_dump() && progress) progress(attempt, msg.size());
        if (b == k1::sysex_end) {
            in_sysex = false;
            if (is_dump()) return take(Reception::Kind::dump);
            // For the internal memory "no card" is no answer the K1 gives: another device's.
            if (k1::is_answer_message(msg, channel) && (w.on_card || msg[3] != k1::code_no_card))
                return take(Reception::Kind::answered);
            continue; // another device's message, or one the K1 sent for something else
        }
        // Nothing of the K1's is this long; the F7 is lost and more is piling on.
        if (msg.size() > w.size) {
            if (is_dump()) return take(Reception::Kind::dump);
            in_sysex = false;
        }
    }
    if (is_dump()) return take(Reception::Kind::cut);
    return r;
}

// Bytes still arriving from an earlier answer must not be taken for the next one: waits until
// the line has been quiet for a moment, but no longer than one answer takes.
void let_line_settle(MpuPort& p, Clock::duration most) {
    const auto limit = p.now() + most;
    while (p.now() < limit && p.wait_input_until(std::min(p.now() + 150ms, limit))) p.read_data();
}

// The last answer of up to `attempts` requests: it stops at a whole dump, at "no card", and
// after `spoilt_limit` damaged or cut answers (0: none such stops it), which `spoilt` counts.
Fetched fetch(Link& link, const Wanted& w, const FetchProgress& progress, int spoilt_limit = 0,
              int* spoilt_count = nullptr, int attempts = fetch_attempts) {
    MpuPort& p = port_of(link);
    mpu_enter_uart(p);
    Fetched last;
    int spoilt = 0;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (attempt > 1) let_line_settle(p, w.wait);
        if (progress) progress(attempt, 0);
        mpu_write(p, w.request);
        Reception r = receive(p, link.channel, w, attempt, progress);
        last = Fetched{};
        switch (r.kind) {
        case Reception::Kind::dump:
            last.problem = w.problem(r.bytes);
            last.kind = last.problem.empty() ? Fetched::Kind::whole : Fetched::Kind::damaged;
            break;
        case Reception::Kind::answered:
            last.kind = Fetched::Kind::answered;
            last.code = r.bytes[3];
            break;
        case Reception::Kind::cut:
            last.kind = Fetched::Kind::cut;
            break;
        case Reception::Kind::nothing:
            break;
        }
        last.dump = std::move(r.bytes);
        last.requests = attempt;
        // Asking again will not put a card in.
        if (last.kind == Fetched::Kind::whole || last.no_card()) break;
        const bool spoilt_now =
            last.kind == Fetched::Kind::damaged || last.kind == Fetched::Kind::cut;
        if (spoilt_now && ++spoilt == spoilt_limit) break;
    }
    if (spoilt_count) *spoilt_count = spoilt;
    mpu_reset(p);
    return last;
}

Wanted block_wanted(const k1::Bank& bank, int channel) {
    return {k1::block_request(bank, channel), k1::fn_block_dump,
            static_cast<std::size_t>(k1::dump_size(bank)), block_wait, bank.on_card(),
            [bank, channel](const k1::Bytes& d) { return k1::block_problem(d, bank, channel); }};
}

// What became of a one-patch request, in a few words.
std::string what_came(const Fetched& f) {
    switch (f.kind) {
    case Fetched::Kind::whole:
        return "came whole";
    case Fetched::Kind::damaged:
        return "came damaged: " + f.problem;
    case Fetched::Kind::cut:
        return "came cut short";
    case Fetched::Kind::answered:
        return f.no_card() ? "the K1 has no memory card" : "the K1 answered instead of sending it";
    case Fetched::Kind::never_came:
        break;
    }
    return "never came";
}

// The block made of its 32 patches, each asked for alone; the spoilt block's own answer, with
// the first patch that did not come either, when one fails.
Fetched by_patches(Link& link, const k1::Bank& bank, Fetched block, const FetchProgress& progress) {
    const auto size = static_cast<std::size_t>(k1::record_size(bank));
    const std::size_t block_size = static_cast<std::size_t>(k1::dump_size(bank));
    k1::Bytes data;
    data.reserve(k1::block_patches * size);
    for (int i = 0; i < k1::block_patches; ++i) {
        const int n = bank.first_slot + i;
        const Fetched one = bank.of_multis() ? fetch_multi(link, n) : fetch_patch(link, n);
        if (one.kind != Fetched::Kind::whole) {
            block.patch_failure = k1::record_text(bank, i) + " " + what_came(one);
            return block;
        }
        const auto at = one.dump.begin() + k1::header_size;
        data.insert(data.end(), at, at + static_cast<long>(size));
        if (progress) progress(block.requests + 1, (i + 1) * block_size / k1::block_patches);
    }
    Fetched whole;
    whole.kind = Fetched::Kind::whole;
    whole.dump = k1::block_dump(bank, data, link.channel);
    whole.requests = block.requests;
    whole.spoilt_block =
        block.kind == Fetched::Kind::damaged
            ? block.problem
            : "cut short after " + std::to_string(block.dump.size()) + " of " +
                  std::to_string(block_size) + " bytes";
    return whole;
}

} // namespace

Fetched fetch_bank(Link& link, const k1::Bank& bank, const FetchProgress& progress) {
    return fetch_block(link, bank, false, progress);
}

Fetched fetch_block(Link& link, const k1::Bank& bank, bool patch_by_patch,
                    const FetchProgress& progress) {
    int spoilt = 0;
    Fetched f = fetch(link, block_wanted(bank, link.channel), progress,
                      patch_by_patch ? spoilt_before_patches : 0, &spoilt);
    if (!patch_by_patch || spoilt < spoilt_before_patches) return f;
    return by_patches(link, bank, std::move(f), progress);
}

Fetched ask_block_once(Link& link, const k1::Bank& bank) {
    return fetch(link, block_wanted(bank, link.channel), {}, 0, nullptr, 1);
}

Fetched fetch_multi(Link& link, int multi) {
    const int channel = link.channel;
    return fetch(link,
                 {k1::multi_request(multi, channel), k1::fn_one_dump, k1::multi_dump_size,
                  patch_wait, k1::multi_bank_of(multi).on_card(),
                  [&](const k1::Bytes& d) { return k1::multi_problem(d, multi, channel); }},
                 {});
}

Fetched fetch_patch(Link& link, int slot) {
    const int channel = link.channel;
    return fetch(link,
                 {k1::patch_request(slot, channel), k1::fn_one_dump, k1::single_dump_size,
                  patch_wait, k1::bank_of(slot).on_card(),
                  [&](const k1::Bytes& d) { return k1::single_problem(d, slot, channel); }},
                 {});
}

bool answers_id_request(Link& link, int channel) {
    // Other devices' messages may come back first.
    constexpr int replies_per_channel = 4;
    MpuPort& port = port_of(link);
    mpu_enter_uart(port);
    mpu_write(port, k1::id_request(channel));
    bool found = false;
    for (int i = 0; i < replies_per_channel && !found; ++i) {
        const k1::Bytes reply = mpu_read_reply(port);
        if (reply.empty()) break;
        found = k1::is_id_answer(reply, channel);
    }
    mpu_reset(port);
    return found;
}

} // namespace midi
