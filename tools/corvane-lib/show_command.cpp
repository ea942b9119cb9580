// `show`: every parameter of one patch, as text, tsv or json.
#include "commands.hpp"
#include "library/patch_kind.hpp"
#include "patch_source.hpp"

namespace corvlib {

// The format is settled before load_patch_arg runs, so a misspelt --format ends in a usage error
// and not in a complaint about the file. positional[0] is read unchecked: the caller must have
// made sure that it exists.
int show_command(const Invocation& call) {
    Reporter rep{call.err};
    library::ShowFormat format = library::ShowFormat::text;
    if (const auto f = call.args.values.find("--format"); f != call.args.values.end()) {
        if (f->second == "tsv")
            format = library::ShowFormat::tsv;
        else if (f->second == "json")
            format = library::ShowFormat::json;
        else if (f->second != "text")
            return usage_error(call.err,
                               "--format is text, tsv or json, not \"" + f->second + "\"");
    }
    std::optional<PatchSource> source;
    const SourcePatch* p = load_patch_arg(call.args.positional[0], source, rep);
    if (!p) return status_failure;
    call.out << library::format_params(patch_params(p->data),
                                       library::kind_name(library::patch_kind(p->data)), format);
    // The flush brings a failed write, such as one to a full disk, into the stream's state, where
    // the exit status picks it up.
    call.out.flush();
    return call.out ? status_ok : status_failure;
}

} // namespace corvlib
