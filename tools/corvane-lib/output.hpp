// Writing a finished file safely: into a temporary file beside the target, renamed over it only
// once every byte is on disk, so a failure never leaves a half-written or clobbered file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvlib {

// Writes `bytes` to `path` ("-": standard output, refused when that is a terminal). Without
// `force` an existing file is left alone. Returns an empty text on success, else the reason.
std::string write_output(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         bool force);

// True when `path` names something that exists (used to refuse before doing any work).
bool output_exists(const std::string& path);

// Reads a whole file ("-": standard input). Returns an empty text on success, else the reason.
std::string read_input(const std::string& path, std::vector<std::uint8_t>& bytes);

} // namespace corvlib
