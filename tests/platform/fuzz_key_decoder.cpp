// libFuzzer target: arbitrary bytes and gaps through the key decoder. Built with clang only.
// Each input byte pair is (gap in ms, byte); the decoder must never fault, never hold an
// unbounded sequence, and only ever yield one-byte keys or the zero byte and a scan code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::KeyDecoder d =
        platform::make_key_decoder(size > 0 && data[0] & 1 ? "linux" : "xterm");
    platform::Clock::time_point t{};
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        t += std::chrono::milliseconds(data[i] & 0x3F);
        platform::feed(d, data[i + 1], t);
        if (data[i] & 0x40) platform::tick(d, t + std::chrono::milliseconds(data[i] & 0x3F));
        if (d.sequence.size() > 16) std::abort();
        for (const auto& k : d.out)
            if (k.empty() || k.size() > 2 || (k.size() == 2 && k[0] != 0) ||
                k == std::string(1, '\0'))
                std::abort();
        d.out.clear();
    }
    return 0;
}
