// Any bytes as the K1's reply to a dump. The classification must read nothing past the reply,
// give one of the codes the status field has a text for, call an empty reply "No Response" and
// never call a reply a success unless it carries the K1's "written" code.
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
    if (code == 0x40) {
        bool has_written = false;
        for (std::size_t i = 2; i < reply.size(); ++i) has_written |= reply[i] == 0x40;
        if (!has_written) std::abort();
    }
    return 0;
}
