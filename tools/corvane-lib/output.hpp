// Files in and out. A finished file is written into a temporary file beside the target and
// renamed over it only once every byte is on disk, so a failure never leaves a half-written or
// clobbered file. Only regular files are written or read: a device, a named pipe, a folder or a
// socket is refused by name, before anything is done to it or waited on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library_file.hpp"

namespace corvlib {

// Why `path` cannot be made as an output, or an empty text when it can. Something that exists
// and is not a regular file (nor a symbolic link, which is replaced and its target left alone)
// is refused even with `force`; anything else that exists needs `force`. "-" (standard output)
// is refused when it is a terminal.
std::string output_problem(const std::string& path, bool force);

// True when `path` names something that exists, of whatever kind.
bool output_exists(const std::string& path);

// Writes `bytes` to `path` ("-": standard output), after the same tests as output_problem.
// Returns an empty text on success, else the reason.
std::string write_output(const std::string& path, const std::vector<std::uint8_t>& bytes,
                         bool force);

// True when `a` and `b` name one file: one inode, one folder entry however it is spelled
// ("./x", "d/../x"), or one a symbolic link to the other. "-" names no file here.
bool same_file(const std::string& a, const std::string& b);

// The refusal when the output `out` is one of `inputs` (see same_file), else an empty text: a
// command never writes over a file it reads.
std::string output_among_inputs(const std::string& out, const std::vector<std::string>& inputs);

// Reads a whole file ("-": standard input, which may be a pipe). Anything but a regular file is
// refused without waiting on it, and so is one longer than max_input_bytes, before it is read.
// Returns an empty text on success, else the reason.
std::string read_input(const std::string& path, std::vector<std::uint8_t>& bytes);

} // namespace corvlib
