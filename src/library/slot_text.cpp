#include "library/library.hpp"

namespace library {

std::string slot_text(int slot) {
    // Nothing outside the K1's 128 slots can be named; no caller passes one, but a stray value
    // must not index past the letter tables.
    if (slot < 0 || slot > 127) return "???";
    static constexpr char memory_letters[] = "IiEe";
    static constexpr char bank_letters[] = "ABCD";
    std::string text(3, ' ');
    text[0] = memory_letters[slot / 32];
    text[1] = bank_letters[(slot & 31) / 8];
    text[2] = static_cast<char>('1' + (slot & 7));
    return text;
}

} // namespace library
