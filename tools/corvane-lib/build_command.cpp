// `build`: K1 SysEx files (and a manifest) into a library file.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

#include "command_parts.hpp"
#include "commands.hpp"
#include "dupes.hpp"
#include "group_names.hpp"
#include "library_file.hpp"
#include "library_rules.hpp"
#include "manifest.hpp"
#include "measures.hpp"
#include "output.hpp"
#include "patch_ranges.hpp"
#include "smf.hpp"
#include "sysex_reader.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

// One file to read. Other tables refer to an Input by its index in the vector, so entries are
// never removed or reordered.
struct Input {
    std::string path; // as given
    std::string id;   // device and inode, so one file named two ways is read once
    ReadResult found;
    bool placed = false; // named by the manifest
};

// Standard input and paths that stat() cannot reach are known by their text alone. The "path:"
// prefix keeps such a text from matching a device and inode pair; the failure itself is not
// reported here.
std::string identity(const std::string& path) {
    struct stat st;
    if (path == "-" || ::stat(path.c_str(), &st) != 0) return "path:" + path;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Overwrites only the fields the manifest sets and leaves the others as they are, so when several
// overrides meet on one entry the one applied last wins.
void apply(Entry& e, const Overrides& o) {
    if (o.comment) e.comment = fit(*o.comment, comment_width);
    if (o.att) e.att = static_cast<std::uint8_t>(*o.att);
    if (o.sus) e.sus = static_cast<std::uint8_t>(*o.sus);
    if (o.tun) e.tun = tuning_byte(*o.tun);
    if (o.primary) e.primary = wave_byte(*o.primary);
    if (o.secondary) e.secondary = wave_byte(*o.secondary);
}

} // namespace

Entry entry_from(const PatchRecord& data) {
    Entry e;
    e.data = data;
    // The name is the first name_width bytes of the patch data, copied by length, so a zero byte
    // inside it does not cut it short.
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

// Works in stages: check the arguments, list the inputs, read them all, form the groups, test the
// limits, write. Reading and grouping collect their errors in rep instead of stopping at the
// first, and rep.errors is tested after each of these stages, so one run shows several faults and
// the output is written only when there are none.
int build_command(const Invocation& call) {
    const Parsed& p = call.args;
    std::ostream& err = call.err;
    Reporter rep{err};
    const std::string out_path = p.positional[0];
    const bool force = p.has("--force");
    // An output that cannot be written is refused before any input is read. The comma operator
    // reports the error and then returns the status on its right.
    if (std::string why = output_problem(out_path, force); !why.empty())
        return rep.error(why), status_failure;

    std::optional<std::string> title;
    if (auto t = p.values.find("--title"); t != p.values.end()) {
        std::string bad;
        title = utf8_to_cp437(t->second, &bad);
        if (!title) return rep.error("--title holds " + bad), status_failure;
        // The length is taken after conversion to CP437, where a character is one byte, so an
        // accented letter counts once and not as its two UTF-8 bytes.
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
    // Returns an index and not a reference, because a later push_back may move the elements. A
    // file already listed gives back its first index, whatever path names it now.
    auto add_input = [&](const std::string& path) -> std::size_t {
        std::string id = identity(path);
        if (auto it = by_id.find(id); it != by_id.end()) return it->second;
        by_id[id] = inputs.size();
        inputs.push_back({path, id, {}, false});
        return inputs.size() - 1;
    };
    // Relative names in a manifest are meant from the manifest's own directory: b.syx in
    // sets/list.txt becomes sets/b.syx. Absolute paths and "-" stay as written.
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
        // A file named only by a setting counts as placed too, so it makes no group of its own
        // further down.
        for (auto& [f, i] : manifest_file) inputs[i].placed = true;
    }
    // Positional argument 0 is the output, so the inputs start at 1.
    for (std::size_t i = 1; i < p.positional.size(); ++i) add_input(p.positional[i]);
    const bool manifest_on_stdin = p.values.count("--manifest") && p.values.at("--manifest") == "-";
    // Repeated "-" inputs have already become one Input, since identity() gives them the same id.
    // What remains to be caught is a manifest and an input both coming from standard input.
    if (std::count_if(inputs.begin(), inputs.end(),
                      [](const Input& in) { return in.path == "-"; }) +
            (manifest_on_stdin ? 1 : 0) >
        1)
        return rep.error("standard input can be read only once"), status_failure;
    std::vector<std::string> read_paths;
    read_paths.reserve(inputs.size() + 1);
    for (const Input& in : inputs) read_paths.push_back(in.path);
    if (auto mf = p.values.find("--manifest"); mf != p.values.end())
        read_paths.push_back(mf->second);
    // The manifest is in the list as well, so it cannot be named as the output either.
    if (std::string why = output_among_inputs(out_path, read_paths); !why.empty())
        return usage_error(err, why);

    // A file that fails is reported and skipped, so that the faults of the remaining files are
    // shown in the same run.
    for (Input& input : inputs) {
        std::vector<std::uint8_t> bytes;
        if (std::string why = read_input(input.path, bytes); !why.empty()) {
            rep.error(why);
            continue;
        }
        std::string refusal;
        input.found = read_patch_input(bytes, refusal);
        if (!refusal.empty()) {
            rep.error(input.path + ": " + refusal);
            continue;
        }
        report_reading(rep, input.path, input.found);
        if (bytes.empty()) rep.warn(input.path + ": empty file");
    }
    // Grouping looks patches up by number, and after a failed read those numbers would be checked
    // against an incomplete file.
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
            // The lookup by operator[] inserts nothing here, because each file the manifest names
            // was entered in manifest_file above.
            const Input& in = inputs[manifest_file[s.file]];
            if (s.number > static_cast<int>(in.found.patches.size()))
                rep.error("manifest line " + std::to_string(s.values.line) + ": " + in.path +
                          " has " + std::to_string(in.found.patches.size()) +
                          " patches, no patch " + std::to_string(s.number));
            // The key holds the input's index and not its written name, so two spellings of one
            // file share their settings. The stored pointers lead into manifest, which must stay
            // unchanged while they are used.
            settings[{manifest_file[s.file], s.number}].push_back(&s.values);
        }
        for (const ManifestGroup& mg : manifest->groups) {
            Group g{mg.name, {}};
            for (const Placement& pl : mg.placements) {
                std::size_t which = manifest_file[pl.file];
                const Input& in = inputs[which];
                int count = static_cast<int>(in.found.patches.size());
                // A negative last means up to the final patch: first 3 with an open end in a file
                // of 10 places patches 3 to 10.
                int last = pl.last < 0 ? count : pl.last;
                // Both ends are tested, since an open range may begin past the end: first 12 in a
                // file of 10 gives last 10, and only the test of first refuses it.
                if (last > count || pl.first > count) {
                    rep.error("manifest line " + std::to_string(pl.line) + ": " + in.path +
                              " has " + std::to_string(count) + " patches, not " +
                              std::to_string(std::max(last, pl.first)));
                    continue;
                }
                for (int k = pl.first; k <= last; ++k) {
                    Entry e = entry_from(in.found.patches[k - 1].data);
                    // The slot comment goes in before the overrides, so that a comment from the
                    // manifest replaces it.
                    e.comment = origin_comment(in.found.patches[k - 1].slot);
                    apply(e, pl.values);
                    // Settings for a single patch come after the placement's values and therefore
                    // win over them; among several settings for one patch the later line wins.
                    for (const Overrides* o : settings[{which, k}]) apply(e, *o);
                    g.entries.push_back(std::move(e));
                }
            }
            // Names used by the manifest are kept aside for group_names_for(), which names the
            // groups of the other inputs.
            taken.insert(g.name);
            groups.push_back(std::move(g));
        }
        // A title from the command line takes precedence over the manifest's.
        if (!title) title = manifest->title;
    }
    // These pointers stay valid because inputs no longer grows from here on. stems is filled in
    // step with unplaced, so names[i] belongs to unplaced[i].
    std::vector<const Input*> unplaced;
    std::vector<std::string> stems;
    for (const Input& in : inputs) {
        if (in.placed) continue;
        if (in.found.patches.empty()) {
            rep.warn(in.path + ": no single patches, so no group");
            continue;
        }
        unplaced.push_back(&in);
        stems.push_back(file_stem(in.path));
    }
    const std::vector<std::string> names = group_names_for(stems, taken);
    for (std::size_t i = 0; i < unplaced.size(); ++i) {
        Group g{names[i], {}};
        for (const FoundPatch& f : unplaced[i]->found.patches) {
            g.entries.push_back(entry_from(f.data));
            g.entries.back().comment = origin_comment(f.slot);
        }
        groups.push_back(std::move(g));
    }
    // Runs once all groups stand and before the patches are counted, so the library limits apply
    // to what is left.
    if (p.values.count("--skip-duplicates")) {
        const LeftOut left = leave_out_duplicates(groups);
        for (const std::string& name : left.emptied_groups)
            rep.warn("group \"" + cp437_to_utf8(right_trim(name)) +
                     "\" left out: every patch of it is a duplicate");
        err << "corvane-lib: " << count_of(left.patches, "duplicate") << " left out\n";
    }
    std::size_t patches = 0;
    for (const Group& g : groups) patches += g.entries.size();
    // Reported only when no earlier error already explains why there are no groups.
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
        // A file name that has no CP437 form falls back to the fixed title, and a long one is cut
        // to title_width. An output of out/bank.K1 gives the title "bank".
        title = utf8_to_cp437(base).value_or("Corvane library").substr(0, title_width);
    }
    std::vector<std::uint8_t> bytes = compose_library(groups, *title, ListOrder::ascending_attack);
    if (std::string why = write_output(out_path, bytes, force); !why.empty()) {
        rep.error(why);
        return status_failure;
    }
    if (out_path != "-")
        say(err, out_path + ": " + count_of(static_cast<long long>(patches), "patch") + " in " +
                     count_of(static_cast<long long>(groups.size()), "group"));
    return status_ok;
}

} // namespace corvlib
