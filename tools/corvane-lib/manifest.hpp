// A manifest: a plain UTF-8 text that tells `build` which groups to make, in which order, from
// which patches, under which title, and with which comments and measure overrides.
// docs/manifest.md describes the format for users.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvlib {

// Values given in a manifest for a patch; unset ones keep what the patch data gives.
struct Overrides {
    std::optional<std::string> comment; // CP437, at most 12 bytes
    std::optional<int> att, sus, tun, primary, secondary;
    int line = 0;
};

struct Placement {
    std::string file;         // as written, relative to the manifest's folder
    int first = 1, last = -1; // patch numbers in file order; last -1: to the end
    Overrides values;
    int line = 0;
};

struct ManifestGroup {
    std::string name; // CP437, at most 6 bytes
    std::vector<Placement> placements;
    int line = 0;
};

struct PatchSetting {
    std::string file;
    int number = 0;
    Overrides values;
};

struct Manifest {
    std::optional<std::string> title; // CP437, at most 80 bytes
    std::vector<ManifestGroup> groups;
    std::vector<PatchSetting> settings;
};

// Parses the text of a manifest; on failure returns nullopt with `why` naming the line.
std::optional<Manifest> parse_manifest(const std::string& text, std::string& why);

} // namespace corvlib
