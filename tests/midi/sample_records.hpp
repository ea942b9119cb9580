// Records for the midi tests: each number gives other bytes, all of them MIDI data bytes.
#pragma once

#include <cstddef>

#include "library/library_format.hpp"

namespace testing_support {

inline library::PatchRecord sample_record(int n) {
    library::PatchRecord r{};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<std::uint8_t>((static_cast<std::size_t>(n) * 7 + i) % 128);
    return r;
}

} // namespace testing_support
