// What the tests of the single decoder, the kinds and the distance share: the K1's layout as
// the tests know it (written from the K1's data chart, not from the decoder), a plain patch to
// change, the real dumps and the demo library's records.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "library/single_params.hpp"
#include "shell/resource_text.hpp"

namespace single_test {

using Single = std::array<std::uint8_t, 87>;
using library::ParamId;

// One field: its byte (for a source field, S1's: S2..S4 follow it) and bits.
struct FieldAt {
    int at;
    std::uint8_t mask;
    ParamId id;
    bool per_source;
};

// Every bit of the 87 bytes belongs to exactly one row (a test holds the table to it).
inline const std::vector<FieldAt>& layout() {
    static const std::vector<FieldAt> rows = [] {
        std::vector<FieldAt> r;
        for (int at = 0; at < 10; ++at) r.push_back({at, 0xFF, ParamId::name, false});
        r.insert(r.end(), {
                              {10, 0xFF, ParamId::volume, false},
                              {11, 0x03, ParamId::poly_mode, false},
                              {11, 0x04, ParamId::source_mode, false},
                              {11, 0x18, ParamId::am_s1_s2, false},
                              {11, 0x60, ParamId::am_s3_s4, false},
                              {11, 0x80, ParamId::common_spare, false},
                              {12, 0xFF, ParamId::pressure_freq, false},
                              {13, 0xFF, ParamId::vibrato_depth, false},
                              {14, 0xFF, ParamId::pressure_vibrato, false},
                              {15, 0xFF, ParamId::bend_range, false},
                              {16, 0xFF, ParamId::vibrato_speed, false},
                              {17, 0x03, ParamId::vibrato_shape, false},
                              {17, 0x1C, ParamId::ks_curve, false},
                              {17, 0x20, ParamId::wheel_assign, false},
                              {17, 0xC0, ParamId::common_spare, false},
                              {18, 0xFF, ParamId::autobend_depth, false},
                              {19, 0xFF, ParamId::autobend_time, false},
                              {20, 0xFF, ParamId::autobend_velocity_depth, false},
                              {21, 0xFF, ParamId::autobend_ks_time, false},
                              {22, 0x01, ParamId::mute, true}, // bit s for source s
                              {22, 0xF0, ParamId::common_spare, false},
                              {23, 0xFF, ParamId::fine_tune, true},
                              {27, 0xFF, ParamId::coarse_or_key, true},
                              {31, 0x7F, ParamId::wave, true},
                              {31, 0x80, ParamId::source_spare, true},
                              {35, 0x01, ParamId::wave, true},
                              {35, 0x02, ParamId::key_track, true},
                              {35, 0x04, ParamId::vibrato_switch, true},
                              {35, 0x08, ParamId::pressure_freq_switch, true},
                              {35, 0x70, ParamId::velocity_curve, true},
                              {35, 0x80, ParamId::source_spare, true},
                              {39, 0xFF, ParamId::level, true},
                              {43, 0xFF, ParamId::delay, true},
                              {47, 0xFF, ParamId::attack, true},
                              {51, 0xFF, ParamId::decay, true},
                              {55, 0xFF, ParamId::sustain, true},
                              {59, 0xFF, ParamId::release, true},
                              {63, 0xFF, ParamId::velocity_level, true},
                              {67, 0xFF, ParamId::pressure_level, true},
                              {71, 0xFF, ParamId::ks_level, true},
                              {75, 0xFF, ParamId::velocity_time, true},
                              {79, 0xFF, ParamId::ks_time, true},
                              {83, 0xFF, ParamId::ks_freq, true},
                          });
        return r;
    }();
    return rows;
}

// The byte and bits of a field for source s (0..3; ignored for the common part).
inline int byte_of(const FieldAt& f, int s) {
    return f.per_source && f.id != ParamId::mute ? f.at + s : f.at;
}
inline std::uint8_t mask_of(const FieldAt& f, int s) {
    return f.id == ParamId::mute ? static_cast<std::uint8_t>(f.mask << s) : f.mask;
}

// A 4-source patch with nothing muted, every value inside the K1's range and away from its
// ends, no two sources alike.
inline Single plain_single() {
    Single d{};
    const std::string name = "Plain     ";
    for (int i = 0; i < 10; ++i) d[i] = static_cast<std::uint8_t>(name[i]);
    d[10] = 80;   // volume
    d[11] = 0x04; // poly 1, 4 sources, AM off
    d[12] = 50, d[13] = 60, d[14] = 50, d[15] = 2, d[16] = 30;
    d[17] = 0x04; // triangle, key-scaling curve 2, wheel: depth
    d[18] = 50, d[19] = 20, d[20] = 50, d[21] = 50;
    d[22] = 0;
    for (int s = 0; s < 4; ++s) {
        d[23 + s] = 50;                                           // fine
        d[27 + s] = static_cast<std::uint8_t>(84 + 12 * (s % 2)); // coarse 0 or +12
        d[31 + s] = static_cast<std::uint8_t>(10 + 20 * s);       // waves 11, 31, 51, 71
        d[35 + s] = 0x06 | 0x10;                                  // key track, vibrato, curve 2
        d[39 + s] = static_cast<std::uint8_t>(90 - 10 * s);       // level
        d[43 + s] = 0, d[47 + s] = 10, d[51 + s] = 50, d[55 + s] = 60, d[59 + s] = 40;
        for (int at = 63; at < 87; at += 4) d[at + s] = 50;
    }
    return d;
}

inline const std::vector<std::string_view>& wave_names() {
    static const std::string table = shell::wave_names_table();
    static const std::vector<std::string_view> names =
        library::wave_names_from_table(table, shell::wave_name_width);
    return names;
}

inline std::vector<library::Param> decode(const Single& d) {
    return library::decode_single(d, wave_names());
}

inline std::filesystem::path testdata(const char* file) {
    return std::filesystem::path(CORVANE_TESTDATA_DIR) / file;
}

// The 87 data bytes of a one-single dump file, or nothing when it cannot be read as one.
inline std::optional<Single> read_single_dump(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != 97 || static_cast<std::uint8_t>(bytes[0]) != 0xF0) return std::nullopt;
    Single d{};
    for (int i = 0; i < 87; ++i)
        d[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[8 + i]);
    return d;
}

// The real singles of the test data that are present.
inline std::vector<Single> real_singles() {
    std::vector<Single> out;
    for (const char* f : {"KawaiK1.iD8.RimSnare.syx", "KawaiK1.init.syx"})
        if (auto d = read_single_dump(testdata(f))) out.push_back(*d);
    return out;
}

// Every record of the demo library, in record order, read as the program reads a record.
inline std::vector<Single> demo_records() {
    library::Library lib;
    std::string name = std::string(CORVANE_SOURCE_DIR) + "/demo/Public.K1";
    library::load_library(lib, name);
    std::vector<Single> out(static_cast<std::size_t>(lib.patch_count));
    for (int r = 0; r < lib.patch_count; ++r)
        if (!lib.file.read_at(std::int64_t{87} * r, out[static_cast<std::size_t>(r)].data(), 87))
            out.clear();
    return out;
}

} // namespace single_test
