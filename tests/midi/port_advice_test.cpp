// What --list-ports says when it finds no port: the cause it can see under the sound devices'
// folder, then the way round it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "midi/send.hpp"

namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

TEST(NoPortAdvice, NamesWhatToCheck) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("corvane-snd-" + std::to_string(getpid()));
    fs::remove_all(dir);
    struct Case {
        const char* what;
        std::vector<std::string> files; // in dir; empty with make_dir false: no dir at all
        bool make_dir;
        const char* says;
    };
    const Case cases[] = {
        {"no sound devices at all", {}, false, "there is no " },
        {"sound devices but no rawmidi one", {"controlC0", "pcmC0D0p", "timer"}, true,
         "has no rawmidi device (midiC*D*): check that the MIDI interface is plugged in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        if (c.make_dir) fs::create_directories(dir);
        for (const auto& f : c.files) std::ofstream(dir / f) << "";
        const auto lines = midi::no_port_advice(dir.string());
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), "corvane: no MIDI ports found");
        EXPECT_NE(joined(lines).find(c.says), std::string::npos) << joined(lines);
        EXPECT_NE(lines.back().find("--port PATH"), std::string::npos);
    }
    fs::remove_all(dir);
}

} // namespace
