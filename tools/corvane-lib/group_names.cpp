#include "group_names.hpp"

#include <algorithm>
#include <map>

#include "library_file.hpp"
#include "text.hpp"

namespace corvlib {

namespace {

// Code page 437's letters (0x80 and up) count as letters.
bool separator(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') &&
           !(c >= '0' && c <= '9');
}

std::string six(const std::string& name) {
    return fit(name.substr(0, std::min<std::size_t>(name.size(), group_name_width)),
               group_name_width);
}

// A word boundary of `name` at `at`: its start or end, or next to a separator.
bool boundary(const std::string& name, std::size_t at) {
    return at == 0 || at >= name.size() || separator(name[at]) || separator(name[at - 1]);
}

// The words all of `names` begin with, as a length; 0 when they share no whole word.
std::size_t common_words(const std::vector<const std::string*>& names) {
    std::size_t n = names[0]->size();
    for (const std::string* s : names) {
        std::size_t k = 0;
        while (k < n && k < s->size() && (*s)[k] == (*names[0])[k]) ++k;
        n = k;
    }
    auto aligned = [&](std::size_t at) {
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string* s) { return boundary(*s, at); });
    };
    while (n > 0 && !aligned(n)) --n;
    return n;
}

// Keeps names apart by putting a number at the end. Past five digits names may repeat; such a
// build has far too many groups and is refused anyway.
std::string unique_name(const std::string& name, const std::set<std::string>& taken) {
    std::string n = fit(name, group_name_width);
    for (int k = 2; taken.count(n) && k <= 99999; ++k) {
        std::string suffix = std::to_string(k);
        n = fit(right_trim(name).substr(0, group_name_width - suffix.size()) + suffix,
                group_name_width);
    }
    return n;
}

} // namespace

std::string file_stem(const std::string& path) {
    if (path == "-") return "stdin";
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    std::string name;
    if (auto cp = utf8_to_cp437(base))
        name = *cp;
    else
        for (char c : base) name += (static_cast<unsigned char>(c) < 0x80 ? c : '_');
    return name.empty() ? "group" : name;
}

std::vector<std::string> group_names_for(const std::vector<std::string>& stems,
                                         const std::set<std::string>& taken) {
    std::vector<std::string> rest = stems;
    // Each round takes the shared words off every set of names that would look alike; each
    // takes at least one character off some name, so the rounds come to an end.
    for (bool changed = true; changed;) {
        changed = false;
        std::map<std::string, std::vector<std::size_t>> alike;
        for (std::size_t i = 0; i < rest.size(); ++i) alike[six(rest[i])].push_back(i);
        for (const auto& [name, members] : alike) {
            if (members.size() < 2) continue;
            std::vector<const std::string*> names;
            for (std::size_t i : members) names.push_back(&rest[i]);
            const std::size_t n = common_words(names);
            if (n == 0) continue;
            for (std::size_t i : members) {
                std::size_t from = n;
                while (from < rest[i].size() && separator(rest[i][from])) ++from;
                // A name that is nothing but the shared words keeps them.
                if (from >= rest[i].size()) continue;
                rest[i].erase(0, from);
                changed = true;
            }
        }
    }
    std::set<std::string> used = taken;
    std::vector<std::string> out;
    for (const std::string& r : rest) {
        out.push_back(unique_name(six(r), used));
        used.insert(out.back());
    }
    return out;
}

} // namespace corvlib
