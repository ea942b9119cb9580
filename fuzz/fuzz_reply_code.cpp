// Any bytes as the K1's reply to a dump. The classification must read nothing past the reply,
// give one of the codes the status field has a text for, call an empty reply "No Response" and
// never call a reply a success unless it is the K1's own "written" answer on this channel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "midi/send.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int channel = data[0] % 16 + 1;
    // An exact-size copy, so AddressSanitizer catches a read one past the reply.
    const std::vector<std::uint8_t> reply(data + 1, data + size);
    const int code = midi::reply_code(reply, channel);
    if (code != -1 && (code < 0x40 || code > 0x44)) std::abort();
    if (reply.empty() && code != 0x44) std::abort();
    // A success needs the K1's own answer on this channel: F0 40 0n 40, with only real-time
    // bytes (which may come anywhere) between them.
    if (code == 0x40) {
        std::vector<std::uint8_t> message;
        for (std::uint8_t b : reply)
            if (b < 0xF8) message.push_back(b);
        const std::uint8_t head[4] = {0xF0, 0x40, static_cast<std::uint8_t>(channel - 1), 0x40};
        bool found = false;
        for (std::size_t i = 0; i + 4 <= message.size() && !found; ++i)
            found = std::equal(head, head + 4, message.begin() + static_cast<std::ptrdiff_t>(i));
        if (!found) std::abort();
    }
    return 0;
}
