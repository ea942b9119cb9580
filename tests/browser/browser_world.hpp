// In-memory libraries and worlds for the browser tests: no file is opened, the patches are
// described by their display columns, and keys come from a ScriptConsole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/world.hpp"
#include "support/script_console.hpp"

namespace browser_test {

struct Patch {
    std::string name; // padded or cut to 10
    int att = 50, sus = 50, tun = 128, prim = 0, sec = 0;
    std::string comment; // padded or cut to 12
};

struct Group {
    std::string name; // padded or cut to 6
    std::vector<Patch> patches;
};

// Records are numbered in list order, so list position p first shows record p.
library::Library make_library(const std::vector<Group>& groups);

// Wave w (1..256) is named "Wave w" padded to 17 characters.
std::string test_wave_names();

// A fresh world on `groups` with its own scripted console, channel 1, file "Test.K1".
struct TestWorld {
    std::unique_ptr<testing_support::ScriptConsole> console;
    std::unique_ptr<shell::World> w;
    shell::World& operator*() { return *w; }
    shell::World* operator->() { return w.get(); }
};
TestWorld make_world(const std::vector<Group>& groups);

// N groups named G1, G2, ... holding sizes[g - 1] patches named "Pg-i".
std::vector<Group> sized_groups(const std::vector<int>& sizes);

// The browser's view of a test world.
inline browser::Context cx(shell::World& w) {
    return shell::browser_context(w);
}

// Row text of the screen as bytes (80 characters).
std::string row_of(const platform::Screen& s, int row);

} // namespace browser_test

namespace browser_test {
// Group 1 "Piano" with two varied patches, group 2 "Bass" with twenty alike ("Bass 1" ..).
std::vector<Group> piano_and_bass();
} // namespace browser_test
