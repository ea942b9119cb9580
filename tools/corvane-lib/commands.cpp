#include "commands.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "k1.hpp"
#include "library_file.hpp"
#include "manifest.hpp"
#include "measures.hpp"
#include "output.hpp"
#include "shell/resource_text.hpp"
#include "sysex_reader.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

// Every command and option, in the order --help shows them.
struct OptionSpec {
    const char* command; // the command it belongs to
    const char* name;    // "--title"; nullptr for the command's own line
    const char* arg;     // value placeholder, nullptr for a flag; for a command: its arguments
    const char* help;
};

constexpr OptionSpec option_table[] = {
    {"build", nullptr, "OUT.K1 [OPTIONS] [INPUT.syx ...]",
     "make a library from K1 single dumps and block dumps"},
    {"build", "--title", "TEXT", "the library's title line (at most 80 characters)"},
    {"build", "--manifest", "FILE", "groups, order, title, comments and measures from FILE"},
    {"build", "--force", nullptr, "replace OUT.K1 when it exists"},
    {"list", nullptr, "LIB.K1 [--format tsv|csv]", "print every patch of a library, one a line"},
    {"list", "--format", "tsv|csv", "tab-separated (the default) or comma-separated"},
    {"check", nullptr, "LIB.K1", "test a library as corvane does, and every patch's K1 values"},
    {"export", nullptr, "LIB.K1 OUT.syx [OPTIONS]",
     "write the patches as K1 SysEx: block dumps for full banks, else single dumps"},
    {"export", "--group", "NAME", "only the patches of group NAME"},
    {"export", "--channel", "N", "MIDI channel 1-16 of the dumps (default 1)"},
    {"export", "--force", nullptr, "replace OUT.syx when it exists"},
};

struct Parsed {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // option name -> value ("" for a flag)
};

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
    for (std::size_t i = 1; i < a.size(); ++i) {
        const std::string& s = a[i];
        if (options && s == "--") {
            options = false;
        } else if (options && s.size() > 2 && s.compare(0, 2, "--") == 0) {
            std::string name = s, value;
            bool inline_value = false;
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
                value = a[++i];
            } else if (!o->arg && inline_value) {
                why = name + " takes no value";
                return std::nullopt;
            }
            if (p.values.count(name)) {
                why = name + " given twice";
                return std::nullopt;
            }
            p.values[name] = value;
        } else {
            p.positional.push_back(s);
        }
    }
    return p;
}

struct Reporter {
    std::ostream& err;
    int errors = 0;
    void warn(const std::string& t) { err << "corvane-lib: warning: " << t << "\n"; }
    void error(const std::string& t) {
        err << "corvane-lib: " << t << "\n";
        ++errors;
    }
};

// ---- build ---------------------------------------------------------------------------------

struct Input {
    std::string path; // as given
    std::string id;   // device and inode, so one file named two ways is read once
    ReadResult found;
    bool placed = false; // named by the manifest
};

std::string identity(const std::string& path) {
    struct stat st;
    if (path == "-" || ::stat(path.c_str(), &st) != 0) return "path:" + path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Six characters of the file's name, without folder or extension.
std::string group_name_for(const std::string& path) {
    if (path == "-") return "stdin";
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    std::string name;
    if (auto cp = utf8_to_cp437(base))
        name = *cp;
    else
        for (char c : base) name += (static_cast<unsigned char>(c) < 0x80 ? c : '_');
    if (name.empty()) name = "group";
    return name.substr(0, group_name_width);
}

// Keeps names apart by putting a number at the end: "Bass", "Bass2", "Bass3", ..., "Bas10".
std::string unique_name(const std::string& name, const std::set<std::string>& taken) {
    std::string n = fit(name, group_name_width);
    for (int k = 2; taken.count(n); ++k) {
        std::string suffix = std::to_string(k);
        n = fit(right_trim(name).substr(0, group_name_width - suffix.size()) + suffix,
                group_name_width);
    }
    return n;
}

Entry entry_from(const Single& data) {
    Entry e;
    e.data = data;
    e.name.assign(reinterpret_cast<const char*>(data.data()), name_width);
    Measures m = derive_measures(data);
    e.att = static_cast<std::uint8_t>(m.attack);
    e.sus = static_cast<std::uint8_t>(m.sustain);
    e.tun = tuning_byte(m.tuning);
    e.primary = wave_byte(m.primary);
    e.secondary = wave_byte(m.secondary);
    e.comment = std::string(comment_width, ' ');
    return e;
}

void apply(Entry& e, const Overrides& o) {
    if (o.comment) e.comment = fit(*o.comment, comment_width);
    if (o.att) e.att = static_cast<std::uint8_t>(*o.att);
    if (o.sus) e.sus = static_cast<std::uint8_t>(*o.sus);
    if (o.tun) e.tun = tuning_byte(*o.tun);
    if (o.primary) e.primary = wave_byte(*o.primary);
    if (o.secondary) e.secondary = wave_byte(*o.secondary);
}

int build(const Parsed& p, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.empty()) {
        err << "corvane-lib: build needs an output file\n" << usage_text();
        return status_usage;
    }
    const std::string out_path = p.positional[0];
    const bool force = p.values.count("--force") > 0;
    if (!force && output_exists(out_path)) {
        rep.error(out_path + " exists (use --force to replace it)");
        return status_failure;
    }

    std::optional<std::string> title;
    if (auto t = p.values.find("--title"); t != p.values.end()) {
        std::string bad;
        title = utf8_to_cp437(t->second, &bad);
        if (!title) return rep.error("--title holds " + bad), status_failure;
        if (title->size() > title_width)
            return rep.error("--title is longer than 80 characters"), status_failure;
    }

    std::optional<Manifest> manifest;
    std::string manifest_dir;
    if (auto mf = p.values.find("--manifest"); mf != p.values.end()) {
        std::vector<std::uint8_t> bytes;
        if (std::string why = read_input(mf->second, bytes); !why.empty())
            return rep.error(why), status_failure;
        std::string why;
        manifest = parse_manifest(std::string(bytes.begin(), bytes.end()), why);
        if (!manifest) return rep.error(mf->second + ": " + why), status_failure;
        manifest_dir = std::filesystem::path(mf->second).parent_path().string();
    }

    // Every file named, each read once: the manifest's first, then the command line's.
    std::vector<Input> inputs;
    std::map<std::string, std::size_t> by_id;
    auto add_input = [&](const std::string& path) -> std::size_t {
        std::string id = identity(path);
        if (auto it = by_id.find(id); it != by_id.end()) return it->second;
        by_id[id] = inputs.size();
        inputs.push_back({path, id, {}, false});
        return inputs.size() - 1;
    };
    auto manifest_path = [&](const std::string& f) {
        if (f == "-" || f.empty() || f[0] == '/' || manifest_dir.empty()) return f;
        return manifest_dir + "/" + f;
    };
    std::map<std::string, std::size_t> manifest_file; // file as written -> input
    if (manifest) {
        for (const ManifestGroup& g : manifest->groups)
            for (const Placement& pl : g.placements)
                if (!manifest_file.count(pl.file))
                    manifest_file[pl.file] = add_input(manifest_path(pl.file));
        for (const PatchSetting& s : manifest->settings)
            if (!manifest_file.count(s.file))
                manifest_file[s.file] = add_input(manifest_path(s.file));
        for (auto& [f, i] : manifest_file) inputs[i].placed = true;
    }
    for (std::size_t i = 1; i < p.positional.size(); ++i) add_input(p.positional[i]);
    const bool manifest_on_stdin = p.values.count("--manifest") && p.values.at("--manifest") == "-";
    if (std::count_if(inputs.begin(), inputs.end(),
                      [](const Input& in) { return in.path == "-"; }) +
            (manifest_on_stdin ? 1 : 0) >
        1)
        return rep.error("standard input can be read only once"), status_failure;

    for (Input& in : inputs) {
        std::vector<std::uint8_t> bytes;
        if (std::string why = read_input(in.path, bytes); !why.empty()) {
            rep.error(why);
            continue;
        }
        in.found = read_sysex_stream(bytes);
        for (const Diagnostic& d : in.found.warnings)
            rep.warn(in.path + ": offset " + std::to_string(d.offset) + ": " + d.text);
        for (const Diagnostic& d : in.found.errors)
            rep.error(in.path + ": offset " + std::to_string(d.offset) + ": " + d.text);
        for (const FoundPatch& f : in.found.patches)
            for (const RangeProblem& r : k1_range_problems(f.data))
                rep.warn(in.path + ": offset " + std::to_string(f.offset) + ": patch " +
                         std::to_string(f.number) + ": byte " + std::to_string(r.offset) + " (" +
                         r.field + ") is " + std::to_string(r.value) + ", outside " + r.allowed);
        if (bytes.empty()) rep.warn(in.path + ": empty file");
    }
    if (rep.errors) {
        err << "corvane-lib: nothing written\n";
        return status_failure;
    }

    std::vector<Group> groups;
    std::set<std::string> taken;
    if (manifest) {
        // Settings first collected per patch, then applied wherever that patch is placed.
        std::map<std::pair<std::size_t, int>, std::vector<const Overrides*>> settings;
        for (const PatchSetting& s : manifest->settings) {
            const Input& in = inputs[manifest_file[s.file]];
            if (s.number > static_cast<int>(in.found.patches.size()))
                rep.error("manifest line " + std::to_string(s.values.line) + ": " + in.path +
                          " has " + std::to_string(in.found.patches.size()) +
                          " patches, no patch " + std::to_string(s.number));
            settings[{manifest_file[s.file], s.number}].push_back(&s.values);
        }
        for (const ManifestGroup& mg : manifest->groups) {
            Group g{mg.name, {}};
            for (const Placement& pl : mg.placements) {
                std::size_t which = manifest_file[pl.file];
                const Input& in = inputs[which];
                int count = static_cast<int>(in.found.patches.size());
                int last = pl.last < 0 ? count : pl.last;
                if (last > count || pl.first > count) {
                    rep.error("manifest line " + std::to_string(pl.line) + ": " + in.path +
                              " has " + std::to_string(count) + " patches, not " +
                              std::to_string(std::max(last, pl.first)));
                    continue;
                }
                for (int k = pl.first; k <= last; ++k) {
                    Entry e = entry_from(in.found.patches[k - 1].data);
                    apply(e, pl.values);
                    for (const Overrides* o : settings[{which, k}]) apply(e, *o);
                    g.entries.push_back(std::move(e));
                }
            }
            taken.insert(g.name);
            groups.push_back(std::move(g));
        }
        if (!title) title = manifest->title;
    }
    for (const Input& in : inputs) {
        if (in.placed) continue;
        if (in.found.patches.empty()) {
            rep.warn(in.path + ": no single patches, so no group");
            continue;
        }
        Group g{unique_name(group_name_for(in.path), taken), {}};
        taken.insert(g.name);
        for (const FoundPatch& f : in.found.patches) g.entries.push_back(entry_from(f.data));
        groups.push_back(std::move(g));
    }
    std::size_t patches = 0;
    for (const Group& g : groups) patches += g.entries.size();
    if (!rep.errors && groups.empty()) rep.error("no single patches in the inputs");
    if (groups.size() > static_cast<std::size_t>(max_groups))
        rep.error(std::to_string(groups.size()) + " groups: a library holds at most " +
                  std::to_string(max_groups));
    if (patches > static_cast<std::size_t>(max_patches))
        rep.error(std::to_string(patches) + " patches: a library holds at most " +
                  std::to_string(max_patches));
    if (rep.errors) {
        err << "corvane-lib: nothing written\n";
        return status_failure;
    }
    if (!title) {
        std::string base =
            out_path == "-" ? "Corvane library" : std::filesystem::path(out_path).stem().string();
        title = utf8_to_cp437(base).value_or("Corvane library").substr(0, title_width);
    }
    std::vector<std::uint8_t> bytes = compose_library(groups, *title);
    if (std::string why = write_output(out_path, bytes, force); !why.empty()) {
        rep.error(why);
        return status_failure;
    }
    if (out_path != "-")
        err << "corvane-lib: " << out_path << ": " << patches << " patches in " << groups.size()
            << " groups\n";
    return status_ok;
}

// ---- reading a library ---------------------------------------------------------------------

std::optional<LibraryView> open_library(const std::string& path, Reporter& rep) {
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty()) {
        rep.error(why);
        return std::nullopt;
    }
    std::string why;
    auto lib = read_library(bytes, why);
    if (!lib) rep.error(path + ": not a valid library: " + why);
    return lib;
}

std::string wave_name(const std::string& table, int byte) {
    return cp437_to_utf8(right_trim(table.substr(
        static_cast<std::size_t>(byte) * shell::wave_name_width, shell::wave_name_width)));
}

int list(const Parsed& p, std::ostream& out, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 1) {
        err << "corvane-lib: list needs one library\n" << usage_text();
        return status_usage;
    }
    bool csv = false;
    if (auto f = p.values.find("--format"); f != p.values.end()) {
        if (f->second != "tsv" && f->second != "csv") {
            err << "corvane-lib: --format is tsv or csv, not \"" << f->second << "\"\n";
            return status_usage;
        }
        csv = f->second == "csv";
    }
    auto lib = open_library(p.positional[0], rep);
    if (!lib) return status_failure;
    const std::string waves = shell::wave_names_table();
    auto line = [&](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            out << (i ? (csv ? "," : "\t") : "") << (csv ? csv_field(fields[i]) : fields[i]);
        out << "\n";
    };
    line({"group", "position", "record", "name", "att", "sus", "tun", "primary", "primary_name",
          "secondary", "secondary_name", "comment"});
    for (int g = 1; g <= lib->group_count; ++g)
        for (int pos = lib->group_start[g]; pos < lib->group_start[g + 1]; ++pos) {
            int r = lib->patch_index[pos];
            const Entry& e = lib->records[r];
            line({cp437_to_utf8(right_trim(lib->group_names[g])), std::to_string(pos),
                  std::to_string(r), cp437_to_utf8(right_trim(e.name)), std::to_string(e.att),
                  std::to_string(e.sus), std::to_string(int{e.tun} - 128),
                  std::to_string(e.primary + 1), wave_name(waves, e.primary),
                  std::to_string(e.secondary + 1), wave_name(waves, e.secondary),
                  cp437_to_utf8(right_trim(e.comment))});
        }
    out.flush();
    return out ? status_ok : status_failure;
}

int check(const Parsed& p, std::ostream& out, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 1) {
        err << "corvane-lib: check needs one library\n" << usage_text();
        return status_usage;
    }
    const std::string& path = p.positional[0];
    std::vector<std::uint8_t> bytes;
    if (std::string why = read_input(path, bytes); !why.empty())
        return rep.error(why), status_failure;
    std::string why;
    auto lib = read_library(bytes, why);
    if (!lib) {
        out << path << ": not a valid library: " << why << "\n";
        return status_failure;
    }
    int problems = 0;
    for (int r = 1; r <= lib->patch_count; ++r)
        for (const RangeProblem& pr : k1_range_problems(lib->records[r].data)) {
            out << path << ": record " << r << " \"" << cp437_to_utf8(lib->records[r].name)
                << "\": byte " << pr.offset << " (" << pr.field << ") is " << pr.value
                << ", outside " << pr.allowed << "\n";
            ++problems;
        }
    out << path << ": " << lib->patch_count << " patches in " << lib->group_count
        << " groups, title \"" << cp437_to_utf8(right_trim(lib->title)) << "\": ";
    if (problems)
        out << problems << (problems == 1 ? " problem\n" : " problems\n");
    else
        out << "ok\n";
    return problems ? status_failure : status_ok;
}

int export_syx(const Parsed& p, std::ostream& err) {
    Reporter rep{err};
    if (p.positional.size() != 2) {
        err << "corvane-lib: export needs a library and an output file\n" << usage_text();
        return status_usage;
    }
    const std::string& out_path = p.positional[1];
    const bool force = p.values.count("--force") > 0;
    int channel = 1;
    if (auto c = p.values.find("--channel"); c != p.values.end()) {
        const std::string& v = c->second;
        auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
        if (v.empty() || v.size() > 2 || !std::all_of(v.begin(), v.end(), digit) ||
            std::stoi(v) < 1 || std::stoi(v) > 16) {
            err << "corvane-lib: --channel is a number from 1 to 16, not \"" << v << "\"\n";
            return status_usage;
        }
        channel = std::stoi(v);
    }
    if (!force && output_exists(out_path)) {
        rep.error(out_path + " exists (use --force to replace it)");
        return status_failure;
    }
    auto lib = open_library(p.positional[0], rep);
    if (!lib) return status_failure;
    std::vector<Single> patches;
    bool group_found = false;
    std::optional<std::string> wanted;
    if (auto g = p.values.find("--group"); g != p.values.end()) {
        wanted = utf8_to_cp437(g->second);
        if (!wanted) wanted = std::string("\n"); // matches no group
    }
    for (int g = 1; g <= lib->group_count; ++g) {
        if (wanted && right_trim(lib->group_names[g]) != right_trim(*wanted)) continue;
        group_found = true;
        for (int pos = lib->group_start[g]; pos < lib->group_start[g + 1]; ++pos)
            patches.push_back(lib->records[lib->patch_index[pos]].data);
    }
    if (wanted && !group_found) {
        rep.error(p.positional[0] + ": no group named \"" + p.values.at("--group") + "\"");
        return status_failure;
    }
    // A byte of 0x80 or more inside a dump would end it early on the wire: the K1 would take a
    // cut-off message, so such a record is not sent anywhere.
    for (std::size_t i = 0; i < patches.size(); ++i)
        for (int b = 0; b < single_size; ++b)
            if (patches[i][b] >= 0x80) {
                rep.error(p.positional[0] + ": patch " + std::to_string(i + 1) +
                          " of the export has byte " + std::to_string(b) + " = " +
                          std::to_string(patches[i][b]) +
                          ", not a MIDI data byte; nothing written");
                return status_failure;
            }
    if (patches.size() > 128)
        rep.warn(std::to_string(patches.size()) +
                 " patches for 128 K1 slots: the slots start again at IA1 after eD8");
    // Full half-banks go as one block dump each, the K1's own way of sending a bank; the rest
    // as single dumps into the slots that follow.
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < patches.size();) {
        int slot = static_cast<int>(i % 128);
        if (slot % block_patches == 0 && i + block_patches <= patches.size()) {
            auto m = block_single_dump(&patches[i], slot, channel);
            bytes.insert(bytes.end(), m.begin(), m.end());
            i += block_patches;
        } else {
            auto m = one_single_dump(patches[i], slot, channel);
            bytes.insert(bytes.end(), m.begin(), m.end());
            ++i;
        }
    }
    if (std::string why = write_output(out_path, bytes, force); !why.empty()) {
        rep.error(why);
        return status_failure;
    }
    return status_ok;
}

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
    if (std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
        out << usage_text();
        return status_ok;
    }
    bool known = false;
    for (const OptionSpec& o : option_table) known = known || cmd == o.command;
    if (!known) {
        err << "corvane-lib: unknown command \"" << cmd << "\"\n" << usage_text();
        return status_usage;
    }
    std::string why;
    auto p = parse_args(cmd, args, why);
    if (!p) {
        err << "corvane-lib: " << why << "\n" << usage_text();
        return status_usage;
    }
    try {
        if (cmd == "build") return build(*p, err);
        if (cmd == "list") return list(*p, out, err);
        if (cmd == "check") return check(*p, out, err);
        return export_syx(*p, err);
    } catch (const std::bad_alloc&) {
        err << "corvane-lib: out of memory\n";
        return status_failure;
    }
}

} // namespace corvlib
