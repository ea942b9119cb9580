/*
 * Cuts blanks from the end only; a text all of blanks becomes empty.
 */
#include "library/library_format.hpp"

namespace library {

std::string right_trim(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text.substr(0, n));
}

} // namespace library
