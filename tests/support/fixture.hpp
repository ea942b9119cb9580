// Library fixtures: a compact description of a patch library turned into the exact bytes of a
// library file, written to a private temporary folder or loaded straight into a Library.
// Used by tests and by tools/mkfixture; writes only inside its own temporary folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_format.hpp"

namespace library {
struct Library;
}

namespace testing_support {

// Every member has a default, so designated initializers may name any subset of them.
struct FixturePatch {
    std::string name{};            // padded with blanks (or cut) to 10 bytes
    int att = 64;                  // 0..255
    int sus = 64;                  // 0..255
    int tun = 0;                   // shown value -128..127; stored as tun + 128
    std::optional<int> tun_byte{}; // the stored byte itself, overriding tun
    int prim = 1;                  // K1 wave numbers 1..256; stored as number - 1
    int sec = 1;
    std::string comment{};             // padded (or cut) to 12 bytes
    std::optional<std::string> data{}; // the 87 record bytes; default: k1_single(name, prim, sec)
};

struct FixtureGroup {
    std::string name{}; // padded (or cut) to 6 bytes
    std::vector<FixturePatch> patches{};
};

struct Fixture {
    std::string title{}; // padded (or cut) to 80 bytes
    std::vector<FixtureGroup> groups{};
    // Patches are listed group after group in list order. By default list position i holds
    // record i. Given here (M values, list position 1 first), list position i holds record
    // stored_index[i - 1] instead: the records are stored in that shuffled order, and the file's
    // patch index says so. Values are written as they stand, so a test may store a broken index.
    std::optional<std::vector<std::int16_t>> stored_index{};

    int patch_count() const;
};

// A sound 87-byte K1 single: the name in bytes 0-9, two sources playing the two waves, every
// other parameter at a plain middle value, all bytes 0..127.
std::string k1_single(std::string_view name, int prim_wave = 1, int sec_wave = 1);

// The exact bytes of the library file described.
std::string library_bytes(const Fixture& fixture);

// Where each section of a library file with m patches and n groups starts, for tests that
// break one field of otherwise sound bytes.
using LibraryLayout = library::LibraryLayout;

// Stores a little-endian 16-bit word at offset (which must lie inside bytes).
void put_word(std::string& bytes, std::int64_t offset, std::int16_t value);

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    // Writes bytes to path()/name (name may hold sub-folders, made as needed); returns the path.
    std::string write(const std::string& name, std::string_view bytes) const;
    std::string write(const std::string& name, const Fixture& fixture) const;

  private:
    std::filesystem::path path_;
};

// Writes the fixture into a folder kept for the rest of the process (removed at exit) under a
// unique file name ending in ".K1"; returns its path.
std::string write_temp_library(const Fixture& fixture);

// Writes the fixture to a temporary file and loads it with library::load_library, as the
// program does; file_name receives the name opened.
void load_fixture(library::Library& lib, const Fixture& fixture, std::string* file_name = nullptr);

// A seeded random library for model tests. Few distinct values in every column, so equal keys
// are common; group sizes vary from 1 up; records are stored in a shuffled order.
struct RandomFixtureOptions {
    int patches = 40;
    int groups = 5;        // at most patches (no group is empty) unless patches is 0
    int distinct_keys = 4; // distinct values drawn per column
};
Fixture random_fixture(std::uint32_t seed, const RandomFixtureOptions& options = {});

// The text description read by tools/mkfixture:
//   # a comment line
//   title Brass and more
//   group Brass
//   patch "Trumpet 1" att=80 sus=50 tun=0 prim=82 sec=78 comment="bright"
// Optional patch fields: tunbyte=N (raw stored byte). Quoted texts take \" \\ and \xHH.
// A patch before any group, an unknown word or a bad value is an error: the result is empty and
// error receives "line L: what is wrong".
std::optional<Fixture> parse_fixture_text(std::string_view text, std::string& error);

} // namespace testing_support
