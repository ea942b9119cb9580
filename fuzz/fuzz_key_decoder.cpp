// Any byte stream through the key decoder, with the time between bytes taken from the input.
// Input: one byte choosing the terminal, then pairs (gap, byte): the low 7 bits of gap are the
// milliseconds since the byte before; its top bit lets the decoder's own deadline pass first,
// as the key wait does when no byte comes. The decoder must never fault, never keep more than a
// real key's worth of bytes, always resolve a pending sequence at its deadline (or the key wait
// would hang) and only ever yield key texts of the two kinds the program compares.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/key_decoder.hpp"

namespace {

void check_keys(platform::KeyDecoder& d) {
    for (const std::string& k : d.out) {
        const bool plain = k.size() == 1 && k[0] != '\0';
        const bool extended = k.size() == 2 && k[0] == '\0' && k[1] != '\0';
        if (!plain && !extended) std::abort();
    }
    d.out.clear();
}

void run_out_deadline(platform::KeyDecoder& d) {
    if (const auto due = platform::deadline(d)) {
        platform::tick(d, *due);
        if (platform::deadline(d)) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const terms[] = {"xterm-256color", "linux", "rxvt-unicode", "screen"};
    platform::KeyDecoder d = platform::make_key_decoder(terms[data[0] % 4]);
    platform::Clock::time_point now{};
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        const std::uint8_t gap = data[i];
        if (gap & 0x80) run_out_deadline(d);
        now += std::chrono::milliseconds(gap & 0x7F);
        if (const auto due = platform::deadline(d); due && *due > now + platform::esc_timeout)
            std::abort();
        platform::feed(d, data[i + 1], now);
        if (d.sequence.size() > 32) std::abort();
        check_keys(d);
    }
    run_out_deadline(d);
    check_keys(d);
    return 0;
}
