// Any bytes as a SysEx file for the library tool. The reader must never fault, and every patch
// it takes out must come from inside the file, in file order, with data bytes a K1 can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sysex_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const corvlib::ReadResult r = corvlib::read_sysex_stream(bytes);
    long last = -1;
    int number = 0;
    for (const corvlib::FoundPatch& p : r.patches) {
        if (p.offset < 0 || p.offset + corvlib::single_size > static_cast<long>(size)) std::abort();
        if (p.offset < last || p.number != ++number) std::abort();
        last = p.offset;
        for (std::uint8_t b : p.data)
            if (b > 0x7F) std::abort();
    }
    for (const auto& d : r.errors)
        if (d.offset < 0 || d.offset > static_cast<long>(size)) std::abort();
    return 0;
}
