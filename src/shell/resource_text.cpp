/*
 * Builds the help screen as one string of 80-byte rows without line breaks, and appends it to the
 * wave name table to form the resource block. Each table entry supplies an indent and a text, or a
 * rule when the text is empty. Since every row has the same width, row n of the help text starts
 * at byte 80 * n.
 */
#include "shell/resource_text.hpp"

#include <string_view>

namespace shell {

namespace {

// Cuts as well as pads: at width 80 a text of 90 bytes loses its last 10, and one of 26 gains 54
// blanks.
std::string padded(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

// One help line: its leading blanks and text; an empty text is a rule.
struct HelpLine {
    int indent;
    std::string_view text;
};

constexpr HelpLine help_table[help_lines] = {
    {7, ""},
    {7, "Patches are sent to the K1 with Program Changes to select them"},
    {7, "for play; not effective unless K1 Rcv Pgm On, Int/Ext bank set."},
    {7, ""},
    {7, "Within groups patches are listed in order of the selected column."},
    {7, "Special measures describing the complete sound of a voice:"},
    {7, "Primary -- wave and Secondary wave are the K1 source waves"},
    {19, "dominating the sound of a short note."},
    {7, "Attack  -- hardness; combines K1 attack time and size of spikes"},
    {19, "in the attack phase; spikes can give values over 100."},
    {7, "Sustain -- ability to sustain notes combining K1 decay time and"},
    {19, "sustain level;over 100 means crescendo after attack."},
    {7, "Tuning  -- combines K1 transposition settings with the base pitch"},
    {19, "of source waves for the difference from a piano."},
    {7, "(not meaningful for Effect, Sequence, Split, or Mixture patches.)"},
    {7, ""},
    {7, "For black or white background add /b,/w to the Corvane command."},
    {7, ""},
};

// A rule is the CP437 single horizontal line across the text area.
constexpr int rule_length = 65;
// A single byte, so 65 copies fill 65 columns of the row; a UTF-8 line character would take three
// bytes each and overrun the width.
constexpr char rule_char = '\xC4';

} // namespace

std::string help_text_table() {
    std::string text;
    text.reserve(help_lines * 80);
    for (const auto& line : help_table) {
        std::string row(static_cast<std::size_t>(line.indent), ' ');
        // A rule at indent 7 ends at column 72, and the padding adds the last 8 blanks.
        if (line.text.empty())
            row.append(rule_length, rule_char);
        else
            row += line.text;
        text += padded(row, 80);
    }
    return text;
}

std::string resource_block() {
    return wave_names_table() + help_text_table();
}

} // namespace shell
