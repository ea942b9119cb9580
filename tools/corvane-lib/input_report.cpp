// What reading one SysEx input found, told on the reporter: the diagnostics the reader kept,
// a count of those it only counted, and the patch values a K1 would not hold.
#include "command_parts.hpp"
#include "patch_ranges.hpp"
#include "sysex_reader.hpp"
#include "text.hpp"
#include "whole_memory.hpp"

namespace corvlib {

void report_diagnostics(Reporter& rep, const std::string& path,
                        const std::vector<Diagnostic>& warnings,
                        const std::vector<Diagnostic>& errors, const std::vector<Unshown>& unshown) {
    auto at = [&](long offset) { return path + ": offset " + std::to_string(offset) + ": "; };
    for (const Diagnostic& d : warnings) rep.warn(at(d.offset) + d.text);
    for (const Diagnostic& d : errors) rep.error(at(d.offset) + d.text);
    for (const Unshown& u : unshown) {
        const std::string text =
            path + ": " + std::to_string(u.count) + " more " + u.kind + " not shown";
        if (u.error)
            rep.error(text);
        else
            rep.warn(text);
    }
}

void report_reading(Reporter& rep, const std::string& path, const ReadResult& found) {
    report_diagnostics(rep, path, found.warnings, found.errors, found.unshown);
    auto at = [&](long offset) { return path + ": offset " + std::to_string(offset) + ": "; };
    // A bank of patches with many values out of range would otherwise be hundreds of lines.
    const std::string kind = path + ": values outside the K1's ranges";
    for (const FoundPatch& f : found.patches)
        for (const RangeProblem& r : k1_range_problems(f.data))
            rep.warn_counted(kind, at(f.offset) + "patch " + std::to_string(f.number) + ": byte " +
                                       std::to_string(r.offset) + " (" + r.field + ") is " +
                                       std::to_string(r.value) + ", outside " + r.allowed);
    rep.report_unshown();
    if (found.multis)
        say(rep.err, path + " holds " + count_of(found.multis, "multi") +
                         ", which a library does not keep (it holds singles only); "
                         "corvane-lib restore " + shell_word(path) +
                         " --only multis puts them into a K1");
}

} // namespace corvlib
