// Group names for inputs that no manifest places: six characters of each file's name. Files of
// one collection often share a long prefix ("KawaiK1.iD8.RimSnare", "KawaiK1.init"), which
// would leave them all the same six characters; their names then come from the part that
// differs. Pure functions on names.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace corvlib {

// The file's name without folder or extension, in code page 437; "stdin" for "-".
std::string file_stem(const std::string& path);

// One distinct group name (at most 6 characters, blank padded) for each stem, none of them in
// `taken`: the first six characters of the stem, or, where stems would share those, of what
// follows the words they have in common (a word ending at any character other than a letter
// or digit). Names still alike get a number at the end: "Bass", "Bass2", ..., "Bas10".
std::vector<std::string> group_names_for(const std::vector<std::string>& stems,
                                         const std::set<std::string>& taken);

} // namespace corvlib
