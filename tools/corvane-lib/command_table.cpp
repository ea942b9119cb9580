// The table of corvane-lib's commands and everything that reads it: the arguments, --help,
// --version, the usage errors, the link options and the exit status.
#include <algorithm>
#include <new>
#include <optional>
#include <span>

#include "commands.hpp"
#include "link_options.hpp"
#include "platform/exit_signal.hpp"

#ifndef CORVANE_VERSION
// Used when the build does not define the version. It must be a string literal, because --version
// joins it to its neighbours at compile time.
#define CORVANE_VERSION "1.0"
#endif

namespace corvlib {

namespace {

// One row serves both the parser and the help text, so an option added to a command's array is
// accepted and listed at once. What the option does is up to the command, which looks it up by
// name in Parsed.
struct Option {
    const char* name; // "--title"
    // The parser asks only whether this is null, to decide if a value must follow; the text itself
    // is for messages and help.
    const char* arg;  // value placeholder, nullptr for a flag
    const char* help;
};

// A command is a row: nothing can be listed without being runnable.
struct Command {
    const char* name;
    const char* usage; // its arguments
    const char* help;
    // Refers to one of the constexpr arrays below without copying it; empty for a command with no
    // options.
    std::span<const Option> options;
    // Both bounds are inclusive, and equal bounds ask for an exact number.
    std::size_t least_args, most_args; // positional arguments
    const char* wrong_args;            // the usage error when their number is not right
    // It talks to a K1 or writes a file: an exit signal or a closed pipe ends it through its
    // own summary, and then with the signal's status.
    bool ends_through_summary;
    // The returned value becomes the exit status, unless a caught exit signal replaces it in
    // run_row().
    int (*run)(const Invocation&);
};

// The largest std::size_t, so the test for too many arguments can never succeed.
constexpr std::size_t any_number = static_cast<std::size_t>(-1);

// The options of the commands that talk to the K1, shared word for word.
constexpr Option port_option = {"--port", "PORT",
                                "the MIDI port, as for corvane (default: the first found)"};
// The range in the help is not enforced by the table: read_arguments() checks only that a value is
// present.
constexpr Option channel_option = {"--channel", "N", "the K1's MIDI channel 1-16 (default 1)"};
constexpr Option baud_option = {"--baud", "N", "speed of a serial tty port (default 31250)"};
constexpr Option gap_option = {"--gap", "MICROSECONDS",
                               "at least this long between two bytes sent, for slow interfaces"};

constexpr Option build_options[] = {
    {"--title", "TEXT", "the title line, at most 80 characters (default: OUT without extension)"},
    {"--manifest", "FILE", "groups, order, title, comments and measures from FILE"},
    {"--skip-duplicates", nullptr,
     "leave out each patch whose sound (its data but the name) is one already taken"},
    {"--force", nullptr, "replace OUT.K1 when it exists"},
};
// Element 0 is reused in the arrays of list and dupes, so both describe --format in the same
// words.
constexpr Option format_options[] = {
    {"--format", "tsv|csv", "tab-separated (the default) or comma-separated"},
};
// --channel has its own row here instead of channel_option, because for export it is the channel
// written into the dumps.
constexpr Option export_options[] = {
    {"--group", "NAME", "only the patches of group NAME"},
    {"--channel", "N", "MIDI channel 1-16 of the dumps (default 1)"},
    {"--force", nullptr, "replace OUT.syx when it exists"},
};
constexpr Option fetch_options[] = {
    port_option,
    channel_option,
    baud_option,
    {"--card", nullptr, "the memory card's patches too"},
    {"--syx", "RAW.syx", "also keep the block dumps as received"},
    {"--force", nullptr, "replace OUT.K1 (and RAW.syx) when they exist"},
};
// A row describes one option by itself. A rule between two of them, such as --backup beside
// --no-backup, cannot be stated here and belongs to the command.
constexpr Option send_options[] = {
    {"--group", "NAME", "the group to send"},
    {"--to", "SLOT", "the first slot, IA1 to eD8 (default IA1)"},
    port_option,
    channel_option,
    baud_option,
    {"--backup", "FILE.syx", "the backup file, never replaced (default: a dated one here)"},
    {"--no-backup", nullptr, "overwrite the slots without a backup"},
    {"--verify", nullptr, "read the banks back afterwards and compare"},
    {"--dry-run", nullptr, "print which patch goes to which slot; send nothing"},
    gap_option,
};
constexpr Option detect_options[] = {port_option, baud_option};
// The commands that read what is in a patch.
constexpr Option show_options[] = {
    {"--format", "text|tsv|json", "text under each part's heading (the default), tsv or json"},
};
constexpr Option list_options[] = {
    format_options[0],
    {"--kind", nullptr, "add each patch's kind (piano, strings, drum ...) as a last column"},
};
constexpr Option dupes_options[] = {
    format_options[0],
    {"--near", "D", "sets of patches linked by distances of at most D (docs/patch-distance.md)"},
};
constexpr Option similar_options[] = {
    {"--top", "N", "how many to list (default 10)"},
};
// The whole K1.
constexpr Option backup_options[] = {
    port_option, channel_option, baud_option,
    {"--card", nullptr, "the memory card's three blocks too"},
};
constexpr Option restore_options[] = {
    {"--only", "PART", "only int, card, singles, multis, I, i, E, e, int-multis or card-multis"},
    {"--verify", nullptr, "read every block written back and compare"},
    {"--backup", "FILE.syx", "the backup file, never replaced (default: a dated one here)"},
    {"--no-backup", nullptr, "overwrite without a backup"},
    {"--dry-run", nullptr, "print what goes where; send nothing"},
    port_option, channel_option, baud_option, gap_option,
};
constexpr Option doctor_options[] = {
    port_option, baud_option,
    {"--write-test", nullptr, "write a patch back unchanged after reading it, to test protect"},
};

// In the order --help shows them.
constexpr Command commands[] = {
    {"build", "OUT.K1 [OPTIONS] [INPUT.syx|INPUT.mid ...]",
     "make a library from K1 single dumps and block dumps, in SysEx files or in the\n"
     "      SysEx events of Standard MIDI Files; one group an input, named after the part of\n"
     "      its file name that differs from the others', each group in ascending attack,\n"
     "      each patch's comment the slot it came from (\"from IA1\")",
     build_options, 1, any_number, "build needs an output file", true, build_command},
    {"list", "LIB.K1 [--format tsv|csv] [--kind]",
     "print every patch in list order, one a line: group, list position, record, name,\n"
     "      att, sus, tun, primary and secondary wave (number and name), comment",
     list_options, 1, 1, "list needs one library", false, list_command},
    {"check",
     "LIB.K1",
     "test a library as corvane does, and every patch's K1 values",
     {},
     1,
     1,
     "check needs one library",
     false,
     check_command},
    {"export", "LIB.K1 OUT.syx [OPTIONS]",
     "write the patches as K1 SysEx: block dumps for full banks, else single dumps.\n"
     "      The dumps are addressed to the slots from IA1 on, in record order, so sending\n"
     "      OUT.syx to a K1 overwrites that many slots (40 patches: IA1-iA8); export names\n"
     "      them when it has written the file",
     export_options, 2, 2, "export needs a library and an output file", true, export_command},
    {"fetch", "OUT.K1 [OPTIONS]",
     "ask the K1 for its single patches and make a library of them, one group a bank,\n"
     "      in ascending attack, each patch's comment its slot (\"from IA1\")",
     fetch_options, 1, 1, "fetch needs one output file", true, fetch_command},
    {"dupes", "LIB.K1 [--format tsv|csv] [--near D]",
     "list each set of patches with the same sound (all but the name), one patch a line:\n"
     "      set, group, list position, record, name, comment",
     dupes_options, 1, 1, "dupes needs one library", false, dupes_command},
    {"send", "LIB.K1 --group NAME [OPTIONS]",
     "send group NAME to consecutive K1 slots in record order, one single dump a patch,\n"
     "      after keeping the banks it overwrites in a backup file",
     send_options, 1, 1, "send needs one library", true, send_command},
    {"detect", "[--port PORT] [--baud N]",
     "ask for the K1's machine ID on channels 1-16 and print the one it answers on", detect_options,
     0, 0, "detect takes no file", true, detect_command},
    {"show", "FILE[:PATCH] [--format text|tsv|json]",
     "print every parameter of a patch as the K1 shows it, which sound, and its kind;\n"
     "      FILE is a library or a SysEx file, PATCH is GROUP:POS (POS as list prints it),\n"
     "      #RECORD or the patch's name, and may be left out when FILE holds one patch",
     show_options, 1, 1, "show needs one FILE[:PATCH]", false, show_command},
    {"diff",
     "FILE[:PATCH] FILE[:PATCH]",
     "print each parameter in which two patches differ, by source, and whether they\n"
     "      differ only in their name or only in parameters that do not sound",
     {},
     2,
     2,
     "diff needs two FILE[:PATCH]",
     false,
     diff_command},
    {"similar", "FILE:PATCH [--top N]",
     "list the patches of FILE that sound nearest to PATCH, nearest first, with their\n"
     "      distance (docs/patch-distance.md): distance, group, list position, record, name, "
     "comment",
     similar_options, 1, 1, "similar needs one FILE:PATCH", false, similar_command},
    {"backup", "FILE.syx [OPTIONS]",
     "ask the K1 for every block it holds (singles I and i, and its multis) and keep them\n"
     "      as they came in a new file; print each block's SHA-256 and how to restore it",
     backup_options, 1, 1, "backup needs one output file", true, backup_command},
    {"restore", "FILE [OPTIONS]",
     "put the K1 block, single and multi dumps of FILE (SysEx or MIDI file) back into the\n"
     "      memory they name, each answered, after keeping what they overwrite",
     restore_options, 1, 1, "restore needs one file of K1 dumps", true, restore_command},
    {"multis", "FILE",
     "list the multis of a file of K1 dumps: name, and for each section the single it\n"
     "      plays, its key range, MIDI channel and play mode, or off",
     {}, 1, 1, "multis needs one file of K1 dumps", false, multis_command},
    {"doctor", "[OPTIONS]",
     "check the link to the K1 step by step, changing nothing it holds, and say what is\n"
     "      wrong and what to do",
     doctor_options, 0, 0, "doctor takes no file", true, doctor_command},
};

// Names must match exactly, with no abbreviations. The pointer leads into the constant table and
// stays valid for the whole run; null means there is no such command.
const Command* find_command(const std::string& name) {
    for (const Command& c : commands)
        if (name == c.name) return &c;
    return nullptr;
}

// Searches only this command's options, so an option that belongs to another command counts as
// unknown here.
const Option* find_option(const Command& c, const std::string& name) {
    for (const Option& o : c.options)
        if (name == o.name) return &o;
    return nullptr;
}

// The command's own part of the help.
std::string command_help(const Command& c) {
    std::string s =
        "\n  corvane-lib " + std::string(c.name) + " " + c.usage + "\n      " + c.help + "\n";
    for (const Option& o : c.options) {
        std::string left = std::string("    ") + o.name + (o.arg ? std::string(" ") + o.arg : "");
        // Pads the left column to 24 characters but keeps at least two blanks before the help
        // text. "--title TEXT" with its indent takes 16 and is filled to 24, while "--format
        // text|tsv|json" takes 26 and grows to 28.
        left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
        s += left + o.help + "\n";
    }
    return s;
}

// What came of reading the arguments. When help is set or why is not empty, parsed may be only
// partly filled, so both must be looked at before parsed is used.
struct Reading {
    Parsed parsed;
    bool help = false;
    std::string why; // a usage error
};

// Options may come anywhere; "--" ends them, and "-" is an ordinary argument.
Reading read_arguments(const Command& c, const std::vector<std::string>& a) {
    Reading r;
    Parsed& p = r.parsed;
    bool options = true;
    // a[0] is the command's name, so its arguments begin at 1.
    for (std::size_t i = 1; i < a.size(); ++i) {
        const std::string& s = a[i];
        if (options && s == "--") {
            // The "--" itself is dropped. After it each argument is positional, including a second
            // "--" or a file name that begins with dashes.
            options = false;
        } else if (options && s == "--help") {
            // Returns at once, so whatever follows --help is not examined and the number of
            // arguments does not matter. A fault before it still wins: "build --bogus --help" is a
            // usage error, "build --help --bogus" prints the help.
            r.help = true;
            return r;
        } else if (options && s.size() > 2 && s.compare(0, 2, "--") == 0) {
            // Only words that begin with two dashes and go on after them come here; "-" and "-x"
            // are taken as positional arguments.
            std::string name = s, value;
            bool inline_value = false;
            // Splits at the first "=", so a value may contain more of them: --title=a=b gives
            // "a=b". The separate flag tells --title= with an empty value from --title with none.
            if (auto eq = s.find('='); eq != std::string::npos)
                name = s.substr(0, eq), value = s.substr(eq + 1), inline_value = true;
            const Option* o = find_option(c, name);
            // The comma stores the message and then returns r; why being non-empty is what marks
            // the failure.
            if (!o) return r.why = "unknown option " + name + " for " + c.name, r;
            if (o->arg && !inline_value) {
                if (i + 1 >= a.size()) return r.why = name + " needs a value (" + o->arg + ")", r;
                // Takes the next argument whatever it looks like and steps over it, so "--title
                // --force" sets the title to "--force" and does not turn on the flag.
                value = a[++i];
            } else if (!o->arg && inline_value) {
                return r.why = name + " takes no value", r;
            }
            // Compares the name without its value, so "--title=A --title B" is refused as well.
            if (p.has(name)) return r.why = name + " given twice", r;
            // A flag is stored with an empty value, which is enough for has() to find it.
            p.values[name] = value;
        } else {
            p.positional.push_back(s);
        }
    }
    // Counted last, because options may stand between the positional arguments. An option error
    // has already returned by now, so it is reported in preference to a wrong count.
    if (p.positional.size() < c.least_args || p.positional.size() > c.most_args)
        r.why = c.wrong_args;
    return r;
}

// Runs one command and settles its exit status. The link options come first, so a bad one ends as
// a usage error before the command starts. A caught signal outranks the command's own status.
int run_row(const Command& c, const Parsed& p, std::ostream& out, std::ostream& err) {
    Invocation in{p, midi::Link{}, out, err};
    if (!read_link(p, in.link, err)) return status_usage;
    // Built before the command runs and kept until this function returns, so the catch covers the
    // whole run. For the other commands it stays empty, and signals keep the effect they had.
    std::optional<platform::ExitSignalCatch> signals;
    if (c.ends_through_summary) signals.emplace();
    // This start value is what remains when running out of memory cuts the command off before it
    // returns.
    int status = status_failure;
    try {
        status = c.run(in);
    } catch (const std::bad_alloc&) {
        // Written straight to the stream, since say() would first have to build strings and so
        // might ask for memory again.
        err << "corvane-lib: out of memory\n";
    }
    // Replaces even a successful status: an interrupt, signal 2, gives 130. Commands without the
    // catch keep the status they returned.
    if (const int sig = platform::pending_exit_signal(); c.ends_through_summary && sig)
        return status_after_signal(sig);
    return status;
}

} // namespace

int usage_error(std::ostream& err, const std::string& why) {
    say(err, why);
    // why may hold words the user typed and so goes through say(); this hint is fixed text and
    // needs no such care.
    err << "Try 'corvane-lib --help'.\n";
    return status_usage;
}

// Built from the command table on each call, so its order and wording follow the rows.
std::string usage_text() {
    std::string s = "usage: corvane-lib COMMAND ARGUMENTS\n";
    for (const Command& c : commands) s += command_help(c);
    s += "\n  \"-\" as OUT or INPUT means standard output or input.\n"
         "  corvane-lib --help prints this text, corvane-lib COMMAND --help the command's part,\n"
         "  and corvane-lib --version the version.\n";
    return s;
}

// Takes the arguments without the program's name, so args[0] is the command. Help and version
// words are settled first, then the command is looked up, its arguments are read against its row,
// and only a reading without fault reaches run_row(). Help and version go to out with status 0,
// usage errors to err.
int run_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return usage_error(err, "no command given");
    const std::string& name = args[0];
    // These words count only in first place. After a command's name only --help asks for help, and
    // read_arguments() handles it there.
    if (name == "--help" || name == "-h" || name == "help") {
        out << usage_text();
        return status_ok;
    }
    if (name == "--version") {
        out << "corvane-lib " CORVANE_VERSION "\n";
        return status_ok;
    }
    const Command* c = find_command(name);
    if (!c) {
        // A lone "-" is too short to count as an option and is reported as an unknown command.
        if (name.size() > 1 && name[0] == '-') return usage_error(err, "unknown option " + name);
        return usage_error(err, "unknown command \"" + name + "\"");
    }
    const Reading r = read_arguments(*c, args);
    // Tested before the error text, and what it prints is the command's own part of the help, made
    // by the same function as the full text.
    if (r.help) {
        out << "usage:" << command_help(*c);
        return status_ok;
    }
    if (!r.why.empty()) return usage_error(err, r.why);
    return run_row(*c, r.parsed, out, err);
}

} // namespace corvlib
