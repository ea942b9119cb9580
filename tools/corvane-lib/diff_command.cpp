// `diff`: the parameters in which two patches differ, by source, and what that comes to.
#include "commands.hpp"
#include "patch_source.hpp"

namespace corvlib {

int diff_command(const Invocation& call) {
    Reporter rep{call.err};
    const auto& args = call.args.positional;
    if (split_patch_arg(args[0]).file == "-" && split_patch_arg(args[1]).file == "-")
        return usage_error(call.err, "standard input can be read only once");
    std::optional<PatchSource> source_a, source_b;
    const SourcePatch* a = load_patch_arg(args[0], source_a, rep);
    const SourcePatch* b = load_patch_arg(args[1], source_b, rep);
    if (!a || !b) return status_failure;
    const auto params_a = patch_params(a->data), params_b = patch_params(b->data);
    // The labels hold file names as typed, which may hold control bytes.
    call.out << library::format_comparison(library::compare_params(params_a, params_b),
                                           platform::visible_text(patch_label(*source_a, *a)),
                                           platform::visible_text(patch_label(*source_b, *b)));
    call.out.flush();
    return call.out ? status_ok : status_failure;
}

} // namespace corvlib
