// `similar`: the patches of a file that sound nearest to one of them.
#include "commands.hpp"
#include "library/patch_distance.hpp"
#include "patch_source.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

constexpr std::size_t default_top = 10;

} // namespace

// Profiles every patch of the source, ranks them against the chosen one and writes the result as
// rows. The closing summary goes to the error stream, so a redirected table holds rows only.
int similar_command(const Invocation& call) {
    Reporter rep{call.err};
    std::size_t top = default_top;
    if (const auto t = call.args.values.find("--top"); t != call.args.values.end()) {
        const std::string& v = t->second;
        // At most nine digits, so that std::stoul cannot overflow (999999999 fits even 32 bits),
        // and at least one, since it throws on empty text. "0" and "000" pass here and are refused
        // by the next test.
        const bool digits =
            !v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoul(v) == 0)
            return usage_error(call.err, "--top is a count of 1 or more, not \"" + v + "\"");
        top = std::stoul(v);
    }
    std::optional<PatchSource> source;
    const SourcePatch* target = load_patch_arg(call.args.positional[0], source, rep);
    if (!target) return status_failure;

    std::vector<library::SoundProfile> profiles;
    profiles.reserve(source->patches.size());
    for (const SourcePatch& p : source->patches) profiles.push_back(library::sound_profile(p.data));
    // target points into source->patches, so the subtraction gives its index. profiles was filled
    // in the same order, which lets one index serve both vectors.
    const auto at = static_cast<std::size_t>(target - source->patches.data());
    const auto nearest = library::nearest_patches(profiles[at], profiles, top, at);

    write_row(call.out, {"distance", "group", "position", "record", "name", "comment"}, false);
    for (const library::Neighbour& n : nearest) {
        const SourcePatch& p = source->patches[n.index];
        write_row(call.out,
                  {library::distance_text(n.distance), cp437_to_utf8(p.group),
                   p.position ? std::to_string(p.position) : "", std::to_string(p.record),
                   cp437_to_utf8(p.name), cp437_to_utf8(p.comment)},
                  false);
    }
    call.out.flush();
    say(call.err, patch_label(*source, *target) + ": " +
                      count_of(static_cast<long long>(nearest.size()), "patch") + " of " +
                      std::to_string(source->patches.size() - 1) + " others, nearest first");
    return call.out ? status_ok : status_failure;
}

} // namespace corvlib
