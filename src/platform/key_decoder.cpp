#include "platform/key_decoder.hpp"

#include <map>

#include "platform/glyphs.hpp"
#include "platform/keys.hpp"

namespace platform {

namespace {

enum class Kind {
    nav,  // a cursor or editing key: Shift alone leaves it the same key, other modifiers void it
    pad,  // a keypad key in application mode: with any modifier it is its plain character
    exact // only this exact sequence means the key
};
enum class Term { any, linux_only, not_linux };

struct Sequence {
    const char* bytes; // after the ESC
    const std::string& key;
    Kind kind;
    Term term = Term::any;
};

const std::string pad_0{'0'}, pad_1{'1'}, pad_2{'2'}, pad_3{'3'}, pad_4{'4'}, pad_5{'5'},
    pad_6{'6'}, pad_7{'7'}, pad_8{'8'}, pad_9{'9'}, pad_dot{'.'}, pad_comma{','}, pad_star{'*'},
    pad_slash{'/'}, pad_equals{'='};

// Every escape sequence accepted, xterm, VT220, rxvt and Linux console forms together. A
// sequence not listed (F13 and above, mouse reports, Alt+key) is swallowed whole.
const Sequence sequences[] = {
    // Arrows, normal and application cursor mode.
    {"[A", key_up, Kind::nav},
    {"[B", key_down, Kind::nav},
    {"[C", key_right, Kind::nav},
    {"[D", key_left, Kind::nav},
    {"OA", key_up, Kind::nav},
    {"OB", key_down, Kind::nav},
    {"OC", key_right, Kind::nav},
    {"OD", key_left, Kind::nav},
    // Ctrl+arrows: xterm's modifier parameter 5, rxvt's lower-case SS3 forms.
    {"[1;5A", key_ctrl_up, Kind::exact},
    {"[1;5B", key_ctrl_down, Kind::exact},
    {"[1;5C", key_ctrl_right, Kind::exact},
    {"[1;5D", key_ctrl_left, Kind::exact},
    {"O5A", key_ctrl_up, Kind::exact}, // older xterm
    {"O5B", key_ctrl_down, Kind::exact},
    {"O5C", key_ctrl_right, Kind::exact},
    {"O5D", key_ctrl_left, Kind::exact},
    {"Oa", key_ctrl_up, Kind::exact},
    {"Ob", key_ctrl_down, Kind::exact},
    {"Oc", key_ctrl_right, Kind::exact},
    {"Od", key_ctrl_left, Kind::exact},
    // rxvt's Shift+arrows.
    {"[a", key_up, Kind::exact},
    {"[b", key_down, Kind::exact},
    {"[c", key_right, Kind::exact},
    {"[d", key_left, Kind::exact},
    // Home and End: xterm's letters, VT220 and Linux console 1~ / 4~, rxvt 7~ / 8~.
    {"[H", key_home, Kind::nav},
    {"[F", key_end, Kind::nav},
    {"OH", key_home, Kind::nav},
    {"OF", key_end, Kind::nav},
    {"[1~", key_home, Kind::nav},
    {"[4~", key_end, Kind::nav},
    {"[7~", key_home, Kind::nav},
    {"[8~", key_end, Kind::nav},
    // The editing block of the VT220.
    {"[2~", key_ins, Kind::nav},
    {"[3~", key_del, Kind::nav},
    {"[5~", key_pgup, Kind::nav},
    {"[6~", key_pgdn, Kind::nav},
    // rxvt marks Shift with a final $.
    {"[2$", key_ins, Kind::exact},
    {"[3$", key_del, Kind::exact},
    {"[5$", key_pgup, Kind::exact},
    {"[6$", key_pgdn, Kind::exact},
    {"[7$", key_home, Kind::exact},
    {"[8$", key_end, Kind::exact},
    // The keypad in application mode.
    {"Ok", key_pad_plus, Kind::pad},
    {"Om", key_pad_minus, Kind::pad},
    {"Ol", key_pad_plus, Kind::pad, Term::linux_only},
    {"OS", key_pad_minus, Kind::pad, Term::linux_only},
    {"Ol", pad_comma, Kind::pad, Term::not_linux},
    {"OM", key_enter, Kind::pad},
    {"Op", pad_0, Kind::pad},
    {"Oq", pad_1, Kind::pad},
    {"Or", pad_2, Kind::pad},
    {"Os", pad_3, Kind::pad},
    {"Ot", pad_4, Kind::pad},
    {"Ou", pad_5, Kind::pad},
    {"Ov", pad_6, Kind::pad},
    {"Ow", pad_7, Kind::pad},
    {"Ox", pad_8, Kind::pad},
    {"Oy", pad_9, Kind::pad},
    {"On", pad_dot, Kind::pad},
    {"Oj", pad_star, Kind::pad},
    {"Oo", pad_slash, Kind::pad},
    {"OX", pad_equals, Kind::pad},
    {"OQ", pad_slash, Kind::pad, Term::linux_only},
    {"OR", pad_star, Kind::pad, Term::linux_only},
    // Function keys. F1-F4 are xterm's SS3 letters except on the Linux console, where those are
    // the keypad's NumLock, slash, star and minus and F1-F5 are ESC [ [ and a letter. VT220 and
    // rxvt send F1-F5 as 11~ to 15~; F6-F12 are the same everywhere. Only the plain key is the
    // key: rxvt and the Linux console send Shift+F1 as another F-key's plain sequence, so a
    // modified F-key could not mean the same on every terminal, and it means nothing.
    {"OP", key_f1, Kind::exact, Term::not_linux},
    {"OQ", key_f2, Kind::exact, Term::not_linux},
    {"OR", key_f3, Kind::exact, Term::not_linux},
    {"OS", key_f4, Kind::exact, Term::not_linux},
    {"[11~", key_f1, Kind::exact},
    {"[12~", key_f2, Kind::exact},
    {"[13~", key_f3, Kind::exact},
    {"[14~", key_f4, Kind::exact},
    {"[15~", key_f5, Kind::exact},
    {"[[A", key_f1, Kind::exact},
    {"[[B", key_f2, Kind::exact},
    {"[[C", key_f3, Kind::exact},
    {"[[D", key_f4, Kind::exact},
    {"[[E", key_f5, Kind::exact},
    {"[17~", key_f6, Kind::exact},
    {"[18~", key_f7, Kind::exact},
    {"[19~", key_f8, Kind::exact},
    {"[20~", key_f9, Kind::exact},
    {"[21~", key_f10, Kind::exact},
    {"[23~", key_f11, Kind::exact},
    {"[24~", key_f12, Kind::exact},
};

struct Meaning {
    const std::string* key;
    Kind kind;
};
using SequenceMap = std::map<std::string, Meaning, std::less<>>;

const SequenceMap& sequence_map(bool linux_console) {
    auto build = [](bool on_linux) {
        SequenceMap m;
        for (const auto& s : sequences) {
            if (s.term == Term::linux_only && !on_linux) continue;
            if (s.term == Term::not_linux && on_linux) continue;
            m.emplace(std::string("\x1b") + s.bytes, Meaning{&s.key, s.kind});
        }
        return m;
    };
    static const SequenceMap linux_map = build(true);
    static const SequenceMap other_map = build(false);
    return linux_console ? linux_map : other_map;
}

// xterm reports modifiers as a parameter 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8): ESC [1;2A,
// ESC [3;5~, and on the keypad ESC O 2 k or ESC O 1;2 k. Splits that off, giving the plain
// sequence and the modifier bits, or nothing when the sequence has no such parameter.
std::optional<std::pair<std::string, int>> split_modifier(std::string_view seq) {
    char intro = seq[1];
    char final = seq.back();
    std::string_view params = seq.substr(2, seq.size() - 3);
    auto number = [](std::string_view digits) {
        if (digits.empty() || digits.size() > 2) return -1;
        int n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        return n;
    };
    std::string_view head, mod;
    if (auto semi = params.find(';'); semi != std::string_view::npos) {
        head = params.substr(0, semi);
        mod = params.substr(semi + 1);
    } else if (intro == 'O') {
        mod = params;
    } else {
        return std::nullopt;
    }
    int m = number(mod);
    if (m < 2 || m > 16) return std::nullopt;
    std::string plain = "\x1b";
    plain += intro;
    if (final == '~') {
        if (number(head) < 0) return std::nullopt;
        plain += head;
    } else if (!head.empty() && head != "1") {
        return std::nullopt;
    }
    plain += final;
    return std::pair{plain, m - 1};
}

void finish_sequence(KeyDecoder& d) {
    const auto& map = sequence_map(d.linux_console);
    if (!d.overlong) {
        if (auto it = map.find(d.sequence); it != map.end()) {
            d.out.push_back(*it->second.key);
        } else if (auto split = split_modifier(d.sequence)) {
            auto plain = map.find(split->first);
            constexpr int shift = 1;
            if (plain == map.end()) {
                // not a key of this program
            } else if (plain->second.kind == Kind::pad) {
                // A modified keypad key is never the keypad command: it types its character,
                // as the keypad's plus and minus do with any shift key held.
                const std::string& k = *plain->second.key;
                d.out.push_back(k == key_pad_plus ? "+" : k == key_pad_minus ? "-" : k);
            } else if (plain->second.kind == Kind::nav && split->second == shift) {
                d.out.push_back(*plain->second.key);
            }
        }
    }
    d.sequence.clear();
    d.overlong = false;
}

// Longer than any sequence a key sends; the rest of a longer one is swallowed unstored.
constexpr std::size_t max_sequence = 16;

void expire(KeyDecoder& d) {
    if (d.sequence == "\x1b") d.out.push_back(key_esc);
    // A sequence cut short (or Alt+[ and Alt+O) is no key at all.
    d.sequence.clear();
    d.overlong = false;
}

void feed_plain(KeyDecoder& d, unsigned char b);

// One more byte of the pending escape sequence.
void feed_sequence(KeyDecoder& d, unsigned char b) {
    if (d.sequence.size() == 1) {
        if (b == '[' || b == 'O') {
            d.sequence += static_cast<char>(b);
        } else if (b == 0x1B) {
            // Esc pressed twice (or held down): the first is a key of its own.
            d.out.push_back(key_esc);
        } else {
            // Alt+key. Its UTF-8 continuation bytes, if any, fall away as strays.
            d.sequence.clear();
        }
        return;
    }
    auto keep = [&] {
        if (d.sequence.size() < max_sequence)
            d.sequence += static_cast<char>(b);
        else
            d.overlong = true;
    };
    bool csi = d.sequence[1] == '[';
    if (csi && d.sequence == "\x1b[" && b == '[') {
        keep(); // the Linux console's F1-F5: ESC [ [ and one letter
        return;
    }
    if (csi && d.sequence.size() == 3 && d.sequence[2] == '[') {
        if (b >= 0x40 && b <= 0x7E) {
            keep();
            finish_sequence(d);
            return;
        }
    } else if (b >= 0x30 && b <= 0x3F) {
        keep();
        return;
    } else if (csi && b >= 0x20 && b <= 0x2F && b != '$') {
        keep(); // an intermediate byte
        return;
    } else if ((b >= 0x40 && b <= 0x7E) || (csi && b == '$')) {
        keep();
        finish_sequence(d);
        return;
    }
    // A byte no sequence can hold: what came before was cut off and means nothing, and this
    // byte starts afresh.
    d.sequence.clear();
    d.overlong = false;
    feed_plain(d, b);
}

void emit_utf8(KeyDecoder& d) {
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t cp = d.utf8_bits;
    if (cp < least[d.utf8_length]) return; // an overlong form
    auto byte = cp437_from_unicode(cp);
    // Only the upper half: the control-range glyphs are pictures, and a typed one must not
    // become a control key (U+2302 would be Backspace).
    if (byte && *byte >= 0x80) d.out.emplace_back(1, static_cast<char>(*byte));
}

void feed_plain(KeyDecoder& d, unsigned char b) {
    if (d.utf8_due > 0) {
        if (b >= 0x80 && b <= 0xBF) {
            d.utf8_bits = (d.utf8_bits << 6) | (b & 0x3F);
            if (--d.utf8_due == 0) emit_utf8(d);
            return;
        }
        d.utf8_due = 0; // cut off: the partial character is dropped
    }
    auto start_utf8 = [&](int length, unsigned bits) {
        d.utf8_bits = bits;
        d.utf8_due = length - 1;
        d.utf8_length = length;
    };
    if (b == 0x1B) {
        d.sequence = "\x1b";
    } else if (b == 0x7F || b == 0x08) {
        d.out.push_back(key_backspace);
    } else if (b == 0x0D) {
        d.out.push_back(key_enter);
    } else if (b == 0x00) {
        // Ctrl+Space: a lone zero byte would read as the status timer's pseudo key.
    } else if (b < 0x80) {
        d.out.emplace_back(1, static_cast<char>(b));
    } else if (b >= 0xC2 && b <= 0xDF) {
        start_utf8(2, b & 0x1F);
    } else if (b >= 0xE0 && b <= 0xEF) {
        start_utf8(3, b & 0x0F);
    } else if (b >= 0xF0 && b <= 0xF4) {
        start_utf8(4, b & 0x07);
    }
    // Anything else is a stray continuation or an invalid byte: dropped.
}

} // namespace

KeyDecoder make_key_decoder(std::string_view term) {
    KeyDecoder d;
    d.linux_console = term.starts_with("linux");
    return d;
}

void feed(KeyDecoder& d, unsigned char byte, Clock::time_point now) {
    // No timeout here: a byte that was read belongs to what came before it, however late the
    // read. Only the reader knows the line went quiet, and says so with tick().
    d.last_byte = now;
    if (byte == 0x03) {
        // Ctrl+C always gets through, whatever was pending, so the user can always leave.
        d.sequence.clear();
        d.overlong = false;
        d.utf8_due = 0;
        d.out.push_back(key_ctrl_c);
        return;
    }
    if (!d.sequence.empty())
        feed_sequence(d, byte);
    else
        feed_plain(d, byte);
}

void tick(KeyDecoder& d, Clock::time_point now) {
    if (!d.sequence.empty() && now - d.last_byte >= esc_timeout) expire(d);
}

std::optional<Clock::time_point> deadline(const KeyDecoder& d) {
    if (d.sequence.empty()) return std::nullopt;
    return d.last_byte + esc_timeout;
}

} // namespace platform
