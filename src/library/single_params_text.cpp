// The show and diff texts of parameter lists, and the comparison they are written from.
#include <algorithm>
#include <cstdio>

#include "library/single_params.hpp"

namespace library {

namespace {

// Wide enough for the longest label, "S4 key scaling>auto-bend time" less its part.
constexpr std::size_t label_width = 28;

// Only ever lengthens: a text as wide or wider comes back whole, and what follows it shifts right.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Why a part does not sound, or an empty text when it does. The source mode and the mutes are
// read from the list itself, so a list speaks for itself.
std::string silence_of(std::span<const Param> params, int source) {
    // The common part is heard when some source parameter is. The mute is left out of the test
    // because it is marked as sounding even on a muted source, so a patch with all its sources
    // muted would otherwise seem to play.
    if (source == 0) {
        for (const Param& p : params)
            if (p.source != 0 && p.sounds && p.id != ParamId::mute) return {};
        return "no source plays";
    }
    // The mode is asked before the mute, as in source_state, so a muted S3 of a 2-source patch
    // reads "2-source mode". A mode or mute missing from the list gives no reason for silence.
    const Param* mode = find_param(params, ParamId::source_mode, 0);
    if (source > 2 && mode != nullptr && mode->raw == 0) return "2-source mode";
    const Param* mute = find_param(params, ParamId::mute, source);
    if (mute != nullptr && mute->raw != 0) return "muted";
    return {};
}

// These have sounds false in every patch, so remarking on it in the listing would tell nothing.
bool is_silent_kind(ParamId id) {
    return id == ParamId::name || id == ParamId::common_spare || id == ParamId::source_spare;
}

// What follows a value in the text: why it stands out, if it does.
std::string remark(const Param& p, bool part_sounds) {
    // Returns early because spare bits are also flagged out of range, and the test below would add
    // "(outside 0)" to them.
    if (p.id == ParamId::common_spare || p.id == ParamId::source_spare)
        return "(not used by the K1)";
    std::string r;
    if (!p.in_range && p.id != ParamId::name) r = "(outside " + std::string(p.range) + ")";
    if (p.id == ParamId::name && !p.in_range) r = "(not ASCII)";
    // Marked only inside a part that sounds; for a silent part the heading has already said so.
    // Both remarks can meet: a stored vibrato depth of 120, with no playing source taking vibrato,
    // gives "(outside -50..+50) (does not sound)".
    if (part_sounds && !p.sounds && !is_silent_kind(p.id))
        r += std::string(r.empty() ? "" : " ") + "(does not sound)";
    return r;
}

// Adds the enclosing quotes too. Bytes from 0x80 up go out unchanged, which keeps UTF-8 sequences
// whole.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            // The escape is six characters, so 8 bytes hold it with its closing null.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", b);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// A heading is written whenever the source number changes, so the list must be grouped by part, as
// decode_single leaves it.
std::string show_text(std::span<const Param> params, std::string_view kind) {
    std::string out;
    // Matches no source, so the first parameter always opens a heading.
    int part = -1;
    bool part_sounds = true;
    for (const Param& p : params) {
        if (p.source != part) {
            part = p.source;
            const std::string why = silence_of(params, part);
            // Kept for the lines that follow, as remark needs it for each parameter of the part.
            part_sounds = why.empty();
            if (part != 0) out += '\n';
            out += part_name(part);
            if (!part_sounds) out += " -- does not sound: " + why;
            out += '\n';
        }
        std::string line = "  " + padded(std::string(p.name), label_width) + p.shown;
        const std::string r = remark(p, part_sounds);
        if (!r.empty()) line += "  " + r;
        out += line + '\n';
        if (p.id == ParamId::name && !kind.empty())
            out += "  " + padded("kind", label_width) + std::string(kind) + '\n';
    }
    return out;
}

std::string yes_no(bool b) {
    return b ? "yes" : "no";
}

// Each line has seven columns. The kind's line keeps to that by leaving raw and range empty, hence
// its three tabs in a row.
std::string show_tsv(std::span<const Param> params, std::string_view kind) {
    std::string out = "part\tparameter\tvalue\traw\trange\tsounds\tin_range\n";
    for (const Param& p : params) {
        // The name's raw is a fixed 0 that carries no value, so its column stays empty; the JSON
        // writes null for the same reason.
        const std::string raw = p.id == ParamId::name ? "" : std::to_string(p.raw);
        out += part_name(p.source) + '\t' + std::string(p.name) + '\t' + p.shown + '\t' + raw +
               '\t' + std::string(p.range) + '\t' + yes_no(p.sounds) + '\t' + yes_no(p.in_range) +
               '\n';
        // The kind is no parameter of the K1's: a line of its own after the name, without a
        // raw value or range.
        if (p.id == ParamId::name && !kind.empty())
            out += "common\tkind\t" + std::string(kind) + "\t\t\tno\tyes\n";
    }
    return out;
}

// The name appears twice, at the top of the object and again as an entry of the parameters; the
// kind only at the top.
std::string show_json(std::span<const Param> params, std::string_view kind) {
    std::string out = "{\n  \"name\": ";
    const Param* name = find_param(params, ParamId::name, 0);
    append_json_string(out, name != nullptr ? name->shown : "");
    out += ",\n  \"kind\": ";
    if (kind.empty())
        out += "null";
    else
        append_json_string(out, kind);
    out += ",\n  \"parameters\": [";
    // The comma is written before each entry but the first, so that none trails the last one.
    bool first = true;
    for (const Param& p : params) {
        out += first ? "\n    {\"part\": " : ",\n    {\"part\": ";
        first = false;
        append_json_string(out, part_name(p.source));
        out += ", \"source\": " + std::to_string(p.source) + ", \"parameter\": ";
        append_json_string(out, p.name);
        out += ", \"value\": ";
        append_json_string(out, p.shown);
        out += ", \"raw\": ";
        out += p.id == ParamId::name ? "null" : std::to_string(p.raw);
        out += ", \"range\": ";
        append_json_string(out, p.range);
        out += ", \"sounds\": " + std::string(p.sounds ? "true" : "false");
        out += ", \"in_range\": " + std::string(p.in_range ? "true" : "false") + "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

// A list's parameters are ordered by part, then by kind; both lists are walked together.
bool before(const Param& x, const Param& y) {
    // A strict order: when neither of two parameters is before the other, they have the same
    // source and id, and that is how compare_params knows a match. It leans on the order of the
    // ParamId enumerators.
    return x.source != y.source ? x.source < y.source : x.id < y.id;
}

// With names_differ each value is led by its own name: a stored 84 reads "coarse tune 0" on one
// side and "fixed key C6" on the other.
std::string side_text(const Param* p, bool names_differ) {
    if (p == nullptr) return "none";
    return names_differ ? std::string(p->name) + " " + p->shown : p->shown;
}

} // namespace

std::string format_params(std::span<const Param> params, std::string_view kind, ShowFormat format) {
    switch (format) {
    case ShowFormat::tsv:
        return show_tsv(params, kind);
    case ShowFormat::json:
        return show_json(params, kind);
    case ShowFormat::text:
        break;
    }
    return show_text(params, kind);
}

// Merges the two lists in a single pass, so both must be sorted as before() orders them. A
// parameter found in one list only becomes a change with nullptr for the other side.
Comparison compare_params(std::span<const Param> a, std::span<const Param> b) {
    Comparison c;
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // The next parameter of either list, and its match in the other when there is one.
        const bool take_a = j == b.size() || (i < a.size() && !before(b[j], a[i]));
        // Both flags are worked out before either index moves. If b stands at common spare bits
        // and a is already at S1's mute, only take_b is true: b advances alone and a waits.
        const bool take_b = i == a.size() || (j < b.size() && !before(a[i], b[j]));
        const Param* pa = take_a ? &a[i++] : nullptr;
        const Param* pb = take_b ? &b[j++] : nullptr;
        // The shown text is compared as well as raw, since the name's raw is always 0 and a coarse
        // tune byte keeps its raw value when only key track changes.
        if (pa != nullptr && pb != nullptr && pa->raw == pb->raw && pa->shown == pb->shown)
            continue;
        // The index has already moved past the entry taken, hence the - 1. Either side of a pair
        // would do, as both have the same id and source.
        const Param& any = take_a ? a[i - 1] : b[j - 1];
        ParamChange ch{.id = any.id,
                       .source = any.source,
                       .a = pa,
                       .b = pb,
                       .sounds = (pa != nullptr && pa->sounds) || (pb != nullptr && pb->sounds)};
        // The name has a flag of its own and must not reach the last branch, where its false
        // sounds would count it as a silent difference.
        if (ch.id == ParamId::name)
            c.name_differs = true;
        else if (ch.sounds)
            c.sounding_differs = true;
        else
            c.silent_differs = true;
        c.changes.push_back(ch);
    }
    return c;
}

// The strongest difference wins: one sounding change outranks all silent ones, and the name
// decides only when nothing else differs.
ComparisonSummary summarize(const Comparison& c) {
    if (c.sounding_differs) return ComparisonSummary::sounding;
    if (c.silent_differs) return ComparisonSummary::only_silent;
    return c.name_differs ? ComparisonSummary::only_name : ComparisonSummary::identical;
}

std::string summary_text(const Comparison& c) {
    switch (summarize(c)) {
    case ComparisonSummary::identical:
        return "the patches are the same";
    case ComparisonSummary::only_name:
        return "only the name differs";
    // The summary value does not tell whether the name differs too, so the flag is asked again
    // here.
    case ComparisonSummary::only_silent:
        return c.name_differs ? "only the name and parameters that do not sound differ"
                              : "only parameters that do not sound differ";
    case ComparisonSummary::sounding:
        break;
    }
    // Silent changes are in the same list and are not counted. At least one change sounds here,
    // since summarize chose this case by sounding_differs.
    const auto sounding = std::count_if(c.changes.begin(), c.changes.end(),
                                        [](const ParamChange& ch) { return ch.sounds; });
    return sounding == 1 ? "1 parameter that sounds differs"
                         : std::to_string(sounding) + " parameters that sound differ";
}

std::string format_comparison(const Comparison& c, std::string_view label_a,
                              std::string_view label_b) {
    std::string out = "A: " + std::string(label_a) + "\nB: " + std::string(label_b) + '\n';
    for (const ParamChange& ch : c.changes) {
        // A change has at least one side, so b is there whenever a is nullptr.
        const Param& any = ch.a != nullptr ? *ch.a : *ch.b;
        const bool names_differ = ch.a != nullptr && ch.b != nullptr && ch.a->name != ch.b->name;
        // Only the byte after key track changes its name with it.
        const std::string label =
            names_differ ? part_name(ch.source) + " coarse tune/fixed key" : param_label(any);
        // Three wider than in the listing, for the "S4 " that stands before a source's parameter
        // name.
        std::string line = "  " + padded(label, label_width + 3) + side_text(ch.a, names_differ) +
                           " -> " + side_text(ch.b, names_differ);
        // The name is exempt, because it never sounds and every renaming would carry the mark.
        if (!ch.sounds && ch.id != ParamId::name) line += "  (does not sound)";
        out += line + '\n';
    }
    return out + summary_text(c) + '\n';
}

} // namespace library
