/*
 * Turns the text of a manifest into a Manifest, one line at a time: a line is split into words,
 * the first word picks the command, and small helpers check numbers and convert texts to CP437.
 * The helpers throw LineError without knowing where they are; parse_manifest counts the lines and
 * puts the number in front. Order matters, as an add goes into the latest group before it. Whether
 * a group stayed empty is known only at the end, so that is checked after the last line.
 */
#include "manifest.hpp"

#include <charconv>
#include <sstream>
#include <string_view>

#include "library_file.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

struct LineError {
    std::string text;
};

// Splits a line into words; double quotes keep blanks inside a word, \" and \\ escape.
std::vector<std::string> words_of(const std::string& line) {
    // Quotes may open and close anywhere in a word and are dropped: comment="a b" becomes the one
    // word comment=a b, which is why values with blanks reach values_of whole.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // A # starts a comment only where a word would begin; a#b keeps it, and so does a quoted
        // "#1".
        if (i >= line.size() || line[i] == '#') break;
        std::string w;
        bool quoted = false, any = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '"') {
                // `any` records that a quote was seen, so that "" still counts as a word, though
                // an empty one.
                quoted = !quoted, any = true;
                continue;
            }
            // Before any other character, or outside quotes, a backslash stands for itself.
            if (quoted && c == '\\' && i + 1 < line.size() &&
                (line[i + 1] == '"' || line[i + 1] == '\\'))
                c = line[++i];
            w += c;
        }
        if (quoted) throw LineError{"a quote is not closed"};
        if (!w.empty() || any) out.push_back(w);
    }
    return out;
}

// The words after the first, one blank between them; quotes keep any other spacing.
std::string joined(const std::vector<std::string>& w) {
    std::string out;
    // Callers make sure that there is a second word; with only the command the result would be
    // empty.
    for (std::size_t k = 1; k < w.size(); ++k) out += (k > 1 ? " " : "") + w[k];
    return out;
}

// The whole text must be the number: from_chars stops at the x of "12x", which the end check then
// refuses. An empty text, a leading plus or blank, and a value too big for int are refused as
// well.
int number_in(const std::string& text, int lo, int hi, const std::string& what) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
        throw LineError{what + " must be a number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not \"" + text + "\""};
    return v;
}

// The width is measured after conversion, in CP437 bytes, so an é counts as one although UTF-8
// needs two bytes for it.
std::string cp437_text(const std::string& utf8, std::size_t width, const std::string& what) {
    std::string bad;
    auto t = utf8_to_cp437(utf8, &bad);
    if (!t) throw LineError{what + " holds " + bad};
    if (t->size() > width)
        throw LineError{what + " \"" + utf8 + "\" is longer than " + std::to_string(width) +
                        " characters"};
    return *t;
}

// Reads key=value words from index `from` on. A key given twice keeps its last value, and keys not
// given stay unset; with no words left the result holds just the line number.
Overrides values_of(const std::vector<std::string>& w, std::size_t from, int line) {
    Overrides o;
    o.line = line;
    for (std::size_t k = from; k < w.size(); ++k) {
        // Only the first = separates, so comment=a=b sets the comment to a=b.
        auto eq = w[k].find('=');
        if (eq == std::string::npos) throw LineError{"expected key=value, not \"" + w[k] + "\""};
        std::string key = w[k].substr(0, eq), val = w[k].substr(eq + 1);
        if (key == "comment")
            o.comment = cp437_text(val, comment_width, "the comment");
        else if (key == "att")
            o.att = number_in(val, 0, 255, "att");
        else if (key == "sus")
            o.sus = number_in(val, 0, 255, "sus");
        else if (key == "tun")
            o.tun = number_in(val, -128, 127, "tun");
        else if (key == "primary")
            o.primary = number_in(val, 1, 256, "primary");
        else if (key == "secondary")
            o.secondary = number_in(val, 1, 256, "secondary");
        else
            throw LineError{"unknown key \"" + key +
                            "\" (comment, att, sus, tun, primary, secondary)"};
    }
    return o;
}

// "7" or "3-9" or "3-" (to the end); patch numbers count from 1 in file order.
void range_of(const std::string& text, int& first, int& last) {
    auto dash = text.find('-');
    // "-1" is no range but a number below 1, and is told so in full.
    if (dash == std::string::npos || dash == 0) {
        first = last = number_in(text, 1, max_patches, "a patch number");
        return;
    }
    first = number_in(text.substr(0, dash), 1, max_patches, "a patch number");
    // "3-" gives 3 and -1, "3-9" gives 3 and 9. The start is the lower bound for the end, so "9-3"
    // is refused while "3-3" is one patch.
    last = dash + 1 == text.size()
               ? -1
               : number_in(text.substr(dash + 1), first, max_patches, "the end of a patch range");
}

} // namespace

// Stops at the first bad line, and nothing of the partly filled Manifest is returned then. A text
// without any group passes, with `groups` empty.
std::optional<Manifest> parse_manifest(const std::string& text, std::string& why) {
    Manifest m;
    // Editors on some systems begin a UTF-8 file with a byte-order mark; it is no part of the text.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    std::istringstream in(text.compare(0, bom.size(), bom) == 0 ? text.substr(bom.size()) : text);
    std::string line;
    int number = 0;
    try {
        while (std::getline(in, line)) {
            ++number;
            // getline leaves the \r of a CRLF ending in place; it would cling to the last word and
            // make a number such as "7\r" invalid.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> w = words_of(line);
            if (w.empty()) continue;
            const std::string& cmd = w[0];
            if (cmd == "title") {
                if (w.size() < 2) throw LineError{"title needs a text"};
                if (m.title) throw LineError{"a second title"};
                m.title = cp437_text(joined(w), title_width, "the title");
            } else if (cmd == "group") {
                if (w.size() < 2) throw LineError{"group needs a name"};
                // The name is fitted before the comparison, so duplicates are found in the form in
                // which names are stored.
                std::string name = fit(cp437_text(joined(w), group_name_width, "the group name"),
                                       group_name_width);
                for (const ManifestGroup& g : m.groups)
                    if (g.name == name)
                        throw LineError{"group \"" + joined(w) + "\" is already named on line " +
                                        std::to_string(g.line)};
                m.groups.push_back({name, {}, number});
            } else if (cmd == "add") {
                if (m.groups.empty()) throw LineError{"add before the first group"};
                if (w.size() < 2) throw LineError{"add needs a file"};
                Placement p;
                p.file = w[1];
                p.line = number;
                std::size_t from = 2;
                // The range is optional and recognised by having no =. In "add a.syx 3-9 att=20"
                // the values start at word 3; in "add a.syx att=20" they start at word 2 and the
                // Placement defaults keep all patches.
                if (w.size() > 2 && w[2].find('=') == std::string::npos) {
                    range_of(w[2], p.first, p.last);
                    from = 3;
                }
                p.values = values_of(w, from, number);
                m.groups.back().placements.push_back(p);
            } else if (cmd == "set") {
                // Four words are the least, as a set without a value would change nothing.
                if (w.size() < 4) throw LineError{"set needs a file, a patch number and key=value"};
                PatchSetting s;
                s.file = w[1];
                s.number = number_in(w[2], 1, max_patches, "a patch number");
                s.values = values_of(w, 3, number);
                m.settings.push_back(s);
            } else {
                throw LineError{"unknown word \"" + cmd + "\" (title, group, add, set)"};
            }
        }
    } catch (const LineError& e) {
        // `number` still holds the line being read when the error was thrown.
        why = "line " + std::to_string(number) + ": " + e.text;
        return std::nullopt;
    }
    for (const ManifestGroup& g : m.groups)
        if (g.placements.empty()) {
            why = "line " + std::to_string(g.line) + ": group \"" + right_trim(g.name) +
                  "\" has no patches";
            return std::nullopt;
        }
    return m;
}

} // namespace corvlib
