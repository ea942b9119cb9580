#include "shell/command_line.hpp"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "library/library.hpp"

namespace shell {

namespace {

enum class Arg { none, text, number };

struct Option {
    std::string_view name;
    Arg arg;
    std::string_view arg_name;
    std::string_view help;
    // Left out of --help: a hook for the tests, not for the user.
    bool hidden;
    // Stores the option in the command line; returns false when the value is unusable.
    bool (*apply)(CommandLine& c, const std::string& value);
};

bool store_int(int& out, const std::string& value, int min) {
    int n = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc{} || end != value.data() + value.size() || n < min) return false;
    out = n;
    return true;
}

// An internal slot named as the screen names it (iD8), or with the K1's own hyphen (iD-8): a
// program change to a card slot may select a multi, so an audition never goes there.
bool store_scratch_slot(std::optional<int>& out, std::string value) {
    if (value.size() == 4 && value[2] == '-') value.erase(2, 1);
    for (int slot = 0; slot < midi::k1::memory_slots; ++slot) {
        if (library::slot_text(slot) == value) {
            out = slot;
            return true;
        }
    }
    return false;
}

// One table drives both the parsing and --help.
const Option options[] = {
    {"--port", Arg::text, "PORT",
     "MIDI port: a rawmidi name (hw:1,0,0), part of a port name, or a path", false,
     [](CommandLine& c, const std::string& v) {
         c.port_spec = v;
         return !v.empty();
     }},
    {"--list-ports", Arg::none, "", "list the MIDI ports found and exit", false,
     [](CommandLine& c, const std::string&) { return c.list_ports = true; }},
    {"--baud", Arg::number, "N", "speed of a serial tty port (default 31250)", false,
     [](CommandLine& c, const std::string& v) { return store_int(c.baud, v, 1); }},
    {"--scratch", Arg::text, "SLOT", "the internal slot F5 auditions in (default iD8)", false,
     [](CommandLine& c, const std::string& v) { return store_scratch_slot(c.scratch_slot, v); }},
    {"--keep", Arg::none, "", "fetch each slot before Enter first overwrites it, for F8", false,
     [](CommandLine& c, const std::string&) { return c.keep = true; }},
    {"--note", Arg::number, "N",
     "the test note's MIDI key, 0-127 (else 60); every send plays it too", false,
     [](CommandLine& c, const std::string& v) {
         int n = 0;
         if (!store_int(n, v, 0) || n > 127) return false;
         c.note = n;
         return true;
     }},
    {"--sync-fd", Arg::number, "N",
     "for tests: write a line W to descriptor N before each key wait, E at exit", true,
     [](CommandLine& c, const std::string& v) { return store_int(c.sync_fd, v, 0); }},
    {"--help", Arg::none, "", "show this help and exit", false,
     [](CommandLine& c, const std::string&) { return c.help = true; }},
    {"--version", Arg::none, "", "show the version and exit", false,
     [](CommandLine& c, const std::string&) { return c.version = true; }},
};

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "-b", "-W" and the like: the option letter given as an argument of its own.
bool is_letter_argument(const std::string& a) {
    return a.size() == 2 && a[0] == '-' && (upper(a[1]) == 'B' || upper(a[1]) == 'W');
}

} // namespace

void split_command_tail(const std::string& tail, std::string& file_name, char& option_letter) {
    for (std::size_t p = 0; p < tail.size(); ++p) {
        if (tail[p] != '/' || p + 1 >= tail.size() || !is_letter(tail[p + 1])) continue;
        if (p + 2 < tail.size() && tail[p + 2] != ' ') continue;
        option_letter = upper(tail[p + 1]);
        file_name = library::right_trim(std::string_view(tail).substr(0, p));
        return;
    }
    option_letter = 0;
    file_name = tail;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine c;
    // Options may stand anywhere until "--"; every other argument is a piece of the tail.
    std::vector<std::string> tail;
    // The argument after "--": a library name taken as it stands, whatever it looks like.
    std::optional<std::string> literal_name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            if (i + 2 < args.size()) {
                c.error = "\"" + args[i + 2] + "\": only one library name may follow --";
                return c;
            }
            if (i + 1 < args.size()) literal_name = args[i + 1];
            break;
        }
        if (a.rfind("--", 0) != 0) {
            tail.push_back(a);
            continue;
        }
        std::string name = a, value;
        bool inline_value = false;
        if (auto eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inline_value = true;
        }
        const Option* opt = nullptr;
        for (const auto& o : options)
            if (o.name == name) opt = &o;
        if (!opt) {
            c.error = "unknown option " + name;
            return c;
        }
        if (opt->arg == Arg::none && inline_value) {
            c.error = "option " + name + " takes no value";
            return c;
        }
        if (opt->arg != Arg::none && !inline_value) {
            if (i + 1 >= args.size()) {
                c.error = "option " + name + " needs a value";
                return c;
            }
            value = args[++i];
        }
        if (!opt->apply(c, value)) {
            c.error = "option " + name + ": unusable value \"" + value + "\"";
            return c;
        }
    }

    char letter_argument = 0;
    for (const std::string& a : tail) {
        if (is_letter_argument(a)) {
            if (!letter_argument) letter_argument = upper(a[1]);
            continue;
        }
        if (!c.command_tail.empty()) c.command_tail += ' ';
        c.command_tail += a;
    }
    c.command_tail.erase(0, c.command_tail.find_first_not_of(' '));

    split_command_tail(c.command_tail, c.file_name, c.option_letter);
    // A "/" letter in the tail wins over a separate -b or -w.
    if (!c.option_letter) c.option_letter = letter_argument;

    if (literal_name) {
        // The tail before "--" may still carry the option letter, but not a second name.
        if (!c.file_name.empty()) {
            c.error = "two library names: \"" + c.file_name + "\" and, after --, \"" +
                      *literal_name + "\"";
            return c;
        }
        c.file_name = *literal_name;
        if (!c.command_tail.empty()) c.command_tail += ' ';
        c.command_tail += *literal_name;
    }
    return c;
}

std::string usage_text() {
    std::string u = "usage: corvane [OPTIONS] [LIBRARY] [/B | /W]\n"
                    "  LIBRARY       the library file (default Public.K1; .K1 is added to a name "
                    "without a dot)\n"
                    "  /B, -b        black backgrounds\n"
                    "  /W, -w        white background, black text\n";
    for (const auto& o : options) {
        if (o.hidden) continue;
        std::string left = "  " + std::string(o.name);
        if (o.arg != Arg::none) left += " " + std::string(o.arg_name);
        if (left.size() < 16)
            left.resize(16, ' ');
        else
            left += ' ';
        u += left + std::string(o.help) + "\n";
    }
    u += "  -- LIBRARY    end of the options: LIBRARY is the file name exactly as given\n";
    return u;
}

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "1.0"
#endif
std::string version_text() {
    return "corvane " CORVANE_VERSION;
}

} // namespace shell
