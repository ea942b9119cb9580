/*
 * Turns a command line into the run of one command and an exit status. A single table drives three
 * things: the help text is printed from it, the command name is checked against it, and the
 * argument parser looks up options in it. Control passes through help, the command check, parsing
 * and dispatch in that order, so a handler starts only with options its own rows allow. A wrong
 * command or option gives its reason and the whole help on the error stream. For the commands that
 * catch exit signals, a pending signal replaces the handler's status at the end.
 */
#include "commands.hpp"

#include <algorithm>
#include <new>
#include <optional>

#include "command_parts.hpp"
#include "detect_command.hpp"
#include "dupes.hpp"
#include "fetch_command.hpp"
#include "platform/exit_signal.hpp"
#include "send_command.hpp"

namespace corvlib {

namespace {

// Every command and option, in the order --help shows them.
struct OptionSpec {
    const char* command; // the command it belongs to
    const char* name;    // "--title"; nullptr for the command's own line
    // For an option, parse_args decides by this pointer alone whether a value must follow; the
    // text itself is only shown, in the help and in the "needs a value" message.
    const char* arg;     // value placeholder, nullptr for a flag; for a command: its arguments
    // Printed unchanged, so each line after the first has to bring its own six-space indent.
    const char* help;
};

// Order matters: usage_text prints the rows as they stand, so a command's own row comes first and
// its options follow directly. That row needs a non-null arg, because usage_text appends it
// without a test. A new command also needs a branch in dispatch, whose last line takes any name it
// did not match for export.
constexpr OptionSpec option_table[] = {
    {"build", nullptr, "OUT.K1 [OPTIONS] [INPUT.syx|INPUT.mid ...]",
     "make a library from K1 single dumps and block dumps, in SysEx files or in the\n"
     "      SysEx events of Standard MIDI Files; one group an input, named after the part of\n"
     "      its file name that differs from the others', each group in ascending attack,\n"
     "      each patch's comment the slot it came from (\"from IA1\")"},
    {"build", "--title", "TEXT",
     "the title line, at most 80 characters (default: OUT without extension)"},
    {"build", "--manifest", "FILE", "groups, order, title, comments and measures from FILE"},
    {"build", "--skip-duplicates", nullptr,
     "leave out each patch whose sound (its data but the name) is one already taken"},
    {"build", "--force", nullptr, "replace OUT.K1 when it exists"},
    {"list", nullptr, "LIB.K1 [--format tsv|csv]",
     "print every patch in list order, one a line: group, list position, record, name,\n"
     "      att, sus, tun, primary and secondary wave (number and name), comment"},
    {"list", "--format", "tsv|csv", "tab-separated (the default) or comma-separated"},
    {"check", nullptr, "LIB.K1", "test a library as corvane does, and every patch's K1 values"},
    {"export", nullptr, "LIB.K1 OUT.syx [OPTIONS]",
     "write the patches as K1 SysEx: block dumps for full banks, else single dumps.\n"
     "      The dumps are addressed to the slots from IA1 on, in record order, so sending\n"
     "      OUT.syx to a K1 overwrites that many slots (40 patches: IA1-iA8); export names\n"
     "      them when it has written the file"},
    {"export", "--group", "NAME", "only the patches of group NAME"},
    {"export", "--channel", "N", "MIDI channel 1-16 of the dumps (default 1)"},
    {"export", "--force", nullptr, "replace OUT.syx when it exists"},
    {"fetch", nullptr, "OUT.K1 [OPTIONS]",
     "ask the K1 for its single patches and make a library of them, one group a bank,\n"
     "      in ascending attack, each patch's comment its slot (\"from IA1\")"},
    {"fetch", "--port", "PORT", "the MIDI port, as for corvane (default: the first found)"},
    {"fetch", "--channel", "N", "the K1's MIDI channel 1-16 (default 1)"},
    {"fetch", "--baud", "N", "speed of a serial tty port (default 31250)"},
    {"fetch", "--card", nullptr, "the memory card's patches too"},
    {"fetch", "--syx", "RAW.syx", "also keep the block dumps as received"},
    {"fetch", "--force", nullptr, "replace OUT.K1 (and RAW.syx) when they exist"},
    {"dupes", nullptr, "LIB.K1 [--format tsv|csv]",
     "list each set of patches with the same sound (all but the name), one patch a line:\n"
     "      set, group, list position, record, name, comment"},
    {"dupes", "--format", "tsv|csv", "tab-separated (the default) or comma-separated"},
    {"send", nullptr, "LIB.K1 --group NAME [OPTIONS]",
     "send group NAME to consecutive K1 slots in record order, one single dump a patch,\n"
     "      after keeping the banks it overwrites in a backup file"},
    {"send", "--group", "NAME", "the group to send"},
    {"send", "--to", "SLOT", "the first slot, IA1 to eD8 (default IA1)"},
    {"send", "--port", "PORT", "the MIDI port, as for corvane (default: the first found)"},
    {"send", "--channel", "N", "the K1's MIDI channel 1-16 (default 1)"},
    {"send", "--baud", "N", "speed of a serial tty port (default 31250)"},
    {"send", "--backup", "FILE.syx", "the backup file, never replaced (default: a dated one here)"},
    {"send", "--no-backup", nullptr, "overwrite the slots without a backup"},
    {"send", "--verify", nullptr, "read the banks back afterwards and compare"},
    {"send", "--dry-run", nullptr, "print which patch goes to which slot; send nothing"},
    {"detect", nullptr, "[--port PORT] [--baud N]",
     "ask for the K1's machine ID on channels 1-16 and print the one it answers on"},
    {"detect", "--port", "PORT", "the MIDI port, as for corvane (default: the first found)"},
    {"detect", "--baud", "N", "speed of a serial tty port (default 31250)"},
};

// Both command and option must match, since names such as --force and --port recur under several
// commands. Rows with a null name are skipped before the comparison, which could not take a null
// pointer. The result points into the static table and stays valid for the whole run.
const OptionSpec* find_option(const std::string& command, const std::string& name) {
    for (const OptionSpec& o : option_table)
        if (o.name && command == o.command && name == o.name) return &o;
    return nullptr;
}

// Options may come anywhere; "--" ends them, and "-" is an ordinary argument.
std::optional<Parsed> parse_args(const std::string& command, const std::vector<std::string>& a,
                                 std::string& why) {
    Parsed p;
    bool options = true;
    // a[0] is the command itself, so arguments start at 1.
    for (std::size_t i = 1; i < a.size(); ++i) {
        const std::string& s = a[i];
        // Only the first "--" is swallowed; after it options is false, so a second "--" or a word
        // like "--title" becomes positional.
        if (options && s == "--") {
            options = false;
        } else if (options && s.size() > 2 && s.compare(0, 2, "--") == 0) {
            std::string name = s, value;
            bool inline_value = false;
            // The split is at the first "=" only: "--title=a=b" gives the name "--title" and the
            // value "a=b". "--title=" counts as an inline value that is empty, so the next
            // argument is not consumed.
            if (auto eq = s.find('='); eq != std::string::npos)
                name = s.substr(0, eq), value = s.substr(eq + 1), inline_value = true;
            const OptionSpec* o = find_option(command, name);
            if (!o) {
                why = "unknown option " + name + " for " + command;
                return std::nullopt;
            }
            if (o->arg && !inline_value) {
                if (i + 1 >= a.size()) {
                    why = name + " needs a value (" + o->arg + ")";
                    return std::nullopt;
                }
                // The next argument is taken whatever it looks like, so "--title --force" sets the
                // title to "--force". Advancing i keeps the loop from reading the value again as
                // an argument.
                value = a[++i];
            } else if (!o->arg && inline_value) {
                why = name + " takes no value";
                return std::nullopt;
            }
            // A repeated option is an error rather than the last one winning. The test also covers
            // flags, because they are stored in the same map.
            if (p.values.count(name)) {
                why = name + " given twice";
                return std::nullopt;
            }
            // The key keeps its dashes, and a flag is stored with an empty value, so its presence
            // in the map is what tells that it was given.
            p.values[name] = value;
        } else {
            // Words with a single dash, such as "-x", land here too, as only a leading "--" marks
            // an option.
            p.positional.push_back(s);
        }
    }
    return p;
}

// Declared ahead because run_command calls it before its definition; the unnamed namespace
// reopened below is the same one, so both name one function.
int dispatch(const std::string& cmd, const Parsed& p, std::ostream& out, std::ostream& err);

} // namespace

std::string usage_text() {
    std::string s = "usage: corvane-lib COMMAND ARGUMENTS\n";
    for (const OptionSpec& o : option_table) {
        if (!o.name) {
            s += "\n  corvane-lib " + std::string(o.command) + " " + o.arg + "\n      " + o.help +
                 "\n";
        } else {
            std::string left =
                std::string("    ") + o.name + (o.arg ? std::string(" ") + o.arg : "");
            // Help starts at column 24, or two spaces after a longer option: "    --title TEXT" is
            // 16 characters and is padded to 24, while one of 25 would get 27.
            left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
            s += left + o.help + "\n";
        }
    }
    s += "\n  \"-\" as OUT or INPUT means standard output or input.\n"
         "  corvane-lib --help prints this text.\n";
    return s;
}

int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << usage_text();
        return status_usage;
    }
    const std::string& cmd = args[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        out << usage_text();
        return status_ok;
    }
    // Searched before the command is checked or the options parsed, so "--help" wins even after an
    // unknown command, after "--" or in the place of an option's value.
    if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
        out << usage_text();
        return status_ok;
    }
    bool known = false;
    for (const OptionSpec& o : option_table) known = known || cmd == o.command;
    if (!known) {
        say(err, "unknown command \"" + cmd + "\"");
        err << usage_text();
        return status_usage;
    }
    std::string why;
    auto p = parse_args(cmd, args, why);
    if (!p) {
        say(err, why);
        err << usage_text();
        return status_usage;
    }
    // A command that talks to a K1 or writes a file ends through its own summary on an exit
    // signal or a closed pipe, and then with the signal's status.
    const bool catches =
        cmd == "build" || cmd == "export" || cmd == "fetch" || cmd == "send" || cmd == "detect";
    // Held in an optional so that it is constructed only for the commands that catch signals, yet
    // lives until this function returns, past both dispatch and the query for a pending signal.
    std::optional<platform::ExitSignalCatch> signals;
    if (catches) signals.emplace();
    const int status = dispatch(cmd, *p, out, err);
    // Follows the shell convention of 128 plus the signal number, so SIGINT, which is 2, gives
    // 130. It overrides even a status_ok from the handler; list, check and dupes keep their own
    // status.
    if (const int sig = platform::pending_exit_signal(); catches && sig) return 128 + sig;
    return status;
}

namespace {

// Expects a command already found in the table. Only running out of memory is turned into a status
// here; other exceptions pass through to the caller.
int dispatch(const std::string& cmd, const Parsed& p_, std::ostream& out, std::ostream& err) {
    const Parsed* p = &p_;
    try {
        if (cmd == "build") return build_command(*p, err);
        if (cmd == "list") return list_command(*p, out, err);
        if (cmd == "check") return check_command(*p, out, err);
        if (cmd == "fetch") return fetch_command(*p, err);
        if (cmd == "dupes") return dupes_command(*p, out, err);
        if (cmd == "send") return send_command(*p, out, err);
        if (cmd == "detect") return detect_command(*p, out, err);
        // Export has no test of its own, as it is the one known command left at this point.
        return export_command(*p, err);
    } catch (const std::bad_alloc&) {
        // A literal goes straight to the stream, so no string has to be built when memory has just
        // run out.
        err << "corvane-lib: out of memory\n";
        return status_failure;
    }
}

} // namespace

} // namespace corvlib
