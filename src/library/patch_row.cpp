#include <cstdint>

#include "library/library.hpp"
#include "library/wave_names.hpp"
#include "platform/exits.hpp"

namespace library {

namespace {

// Decimal, right-aligned in 4 characters; every value shown (-128..256) fits.
void append_number_field(std::string& out, int value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 4) out.append(4 - digits.size(), ' ');
    out += digits;
}

// Wave number (1..256) in a number field, a point, then its 17-character name. A short name
// table (never the case with a sound resource block) leaves blanks rather than reading past it.
void append_wave_field(std::string& out, std::string_view wave_names, int wave) {
    append_number_field(out, wave);
    out += '.';
    std::size_t at = static_cast<std::size_t>(wave - 1) * wave_name_width;
    std::string_view name = at < wave_names.size() ? wave_names.substr(at, wave_name_width) : "";
    out += name;
    out.append(wave_name_width - name.size(), ' ');
}

} // namespace

std::string patch_row_text(const Library& lib, std::string_view wave_names, int position) {
    if (position < 1 || position > lib.patch_count || !list_held(lib)) platform::general_error();
    const int r = lib.patch_index[static_cast<std::size_t>(position)];
    if (r < 1 || r > lib.patch_count) platform::general_error();
    const Columns columns{lib.column_block, lib.patch_count};
    const int a = columns.byte(1, r), s = columns.byte(2, r), t = columns.byte(3, r),
              p = columns.byte(4, r), q = columns.byte(5, r);

    std::string row;
    row.reserve(80);
    row += columns.name(r);
    append_number_field(row, a);
    append_number_field(row, s);
    if (t == 128)
        row.append(4, ' ');
    else
        append_number_field(row, t - 128);
    append_wave_field(row, wave_names, p + 1);
    if (q == p)
        row.append(22, ' ');
    else
        append_wave_field(row, wave_names, q + 1);
    row += ' ';
    row += columns.comment(r);
    row += ' ';
    return row;
}

} // namespace library
