// The library's refusals: what load_library throws for a file it will not load. The library only
// names the refusal; the program shell decides what the user sees and how the program ends.
#pragma once

#include <string>

namespace library {

struct LoadFailure {
    enum class Kind {
        missing_file,    // detail: the file name
        invalid_library, // detail: the whole message line, naming the file and why
    };
    Kind kind;
    std::string detail;
};

} // namespace library
