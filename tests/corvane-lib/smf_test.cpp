// Standard MIDI Files as `build` input: the files are written here byte by byte, with the event
// forms K1 collections come in (whole F0 events, F7 escapes, dumps split over several packets,
// running status and meta events around them), and every fault a file can have is refused with
// a message that names the file, never a crash or a library.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.hpp"
#include "library_file.hpp"
#include "smf.hpp"
#include "text.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// The seven-bit groups go out highest first, with the top bit set on each byte but the last, so
// 200 becomes 81 48. The low group is written before the loop tests anything, which is why 0 still
// gives one byte, 00.
Bytes vlq(std::uint32_t v) {
    Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    return out;
}

// Highest byte first, as chunk lengths and header fields are stored: be(1000, 4) gives 00 00 03
// E8. Bits above the asked-for width are dropped.
Bytes be(std::uint32_t v, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
}

// The result is 14 bytes long, so the first track chunk starts at offset 14 and its first event at
// 22; the expected offsets below count on this. `tracks` is written as given and not compared with
// the chunks a test puts after it.
Bytes header(int format, int tracks) {
    return cat({{'M', 'T', 'h', 'd'}, be(6, 4), be(format, 2), be(tracks, 2), be(96, 2)});
}

// A track chunk of the given events; each event is its delta time and bytes already.
Bytes track(std::initializer_list<Bytes> events) {
    // The length is taken from the joined events, so a chunk built here always states its true
    // size. A test that needs a false length has to overwrite bytes 4 to 7 afterwards.
    Bytes body = cat(events);
    return cat({{'M', 'T', 'r', 'k'}, be(static_cast<std::uint32_t>(body.size()), 4), body});
}

// Like the events below, this starts with its own delta time of 0, so it can be placed anywhere in
// a track's list.
const Bytes end_of_track = {0x00, 0xFF, 0x2F, 0x00};
// The three data bytes are 500000 microseconds for a quarter note. The event is seven bytes long,
// which moves the status byte of an event after it from offset 23 to 30.
const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
const Bytes track_name = {0x00, 0xFF, 0x03, 0x02, 'K', '1'};
// Note on, then two more by running status, then note off; channel pressure in between.
const Bytes notes = {0x00, 0x90, 0x3C, 0x40, 0x10, 0x3E, 0x40, 0x10, 0x40,
                     0x40, 0x20, 0xD0, 0x30, 0x20, 0x80, 0x3C, 0x00};

// An F0 event holding the whole message `m` (F0 .. F7).
Bytes f0_event(const Bytes& m, std::uint32_t delta = 0) {
    // The length leaves out the F0, which is the status byte itself, but counts the closing F7: a
    // single dump of 97 bytes is announced as 96. `m` must not be empty, since its first byte is
    // skipped unseen.
    return cat({vlq(delta),
                {0xF0},
                vlq(static_cast<std::uint32_t>(m.size() - 1)),
                Bytes(m.begin() + 1, m.end())});
}
// An F7 event sending `data` as it stands (a whole message, or the next packet of one).
Bytes f7_event(const Bytes& data, std::uint32_t delta = 0) {
    // Here the length counts all of `data`, because the F7 status byte is not part of what is
    // sent. A whole message therefore keeps its own F0 inside the data.
    return cat({vlq(delta), {0xF7}, vlq(static_cast<std::uint32_t>(data.size())), data});
}
// `m` as an F0 packet of its first `first` bytes and F7 packets of `size` bytes after it.
Bytes split_events(const Bytes& m, std::size_t first, std::size_t size) {
    // `first` counts the F0, so it must be at least 1 and no more than the message's size; 1 gives
    // an F0 event of length 0.
    Bytes out = cat({{0x00, 0xF0},
                     vlq(static_cast<std::uint32_t>(first - 1)),
                     Bytes(m.begin() + 1, m.begin() + static_cast<long>(first))});
    // With a 97-byte dump, `first` 30 and `size` 20, the F7 packets start at 30, 50, 70 and 90 and
    // the last holds 7 bytes. A `size` of 0 would loop forever.
    for (std::size_t at = first; at < m.size(); at += size) {
        const std::size_t n = std::min(size, m.size() - at);
        out = cat({out, f7_event(Bytes(m.begin() + static_cast<long>(at),
                                       m.begin() + static_cast<long>(at + n)),
                                 5)});
    }
    return out;
}

Bytes single(const std::string& name, int slot) {
    return midi::k1::single_dump(simple(name), slot, 1);
}

// A patch's first ten bytes are its name, trimmed here so that the tables can list plain names.
// The reader's order is kept, so comparing the lists checks the order too.
std::vector<std::string> names_of(const corvlib::ReadResult& r) {
    std::vector<std::string> out;
    for (const auto& p : r.patches)
        out.push_back(corvlib::right_trim(std::string(p.data.begin(), p.data.begin() + 10)));
    return out;
}

std::vector<int> slots_of(const corvlib::ReadResult& r) {
    std::vector<int> out;
    for (const auto& p : r.patches) out.push_back(p.slot);
    return out;
}

} // namespace

TEST(Smf, EventFormsGiveThePatchesInTrackOrder) {
    const Bytes bank = block_of("B", 32); // iA1..iD8
    std::vector<std::string> bank_names;
    std::vector<int> bank_slots;
    // The block fills the second half of the internal memory: B1 belongs to slot 32 and B32 to
    // slot 63.
    for (int i = 0; i < 32; ++i) {
        bank_names.push_back("B" + std::to_string(i + 1));
        bank_slots.push_back(32 + i);
    }
    // The lists are taken by value, so `bank_names` stays as it is for the next case that uses it.
    auto plus = [](std::vector<std::string> a, std::vector<std::string> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto plus_slots = [](std::vector<int> a, std::vector<int> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each of these files must read without a refusal or an error. That includes the last one,
    // where finding no dump at all is a good result with empty lists.
    const struct {
        const char* name;
        Bytes file;
        std::vector<std::string> names;
        std::vector<int> slots;
    } cases[] = {
        {"format 0, F0 events among notes and meta events",
         cat({header(0, 1), track({tempo, track_name, f0_event(single("A", 0)), notes,
                                   f0_event(single("Bb", 9), 96), end_of_track})}),
         {"A", "Bb"},
         {0, 9}},
        {"format 1: a tempo track, then the dumps' tracks in order",
         cat({header(1, 3), track({tempo, end_of_track}),
              track({notes, f0_event(bank), end_of_track}),
              track({f0_event(single("Late", 5)), end_of_track})}),
         plus(bank_names, {"Late"}), plus_slots(bank_slots, {5})},
        {"the F7 form: escapes holding whole messages, two in one",
         cat({header(0, 1),
              track({f7_event(single("E1", 1)), f7_event(cat({single("E2", 2), single("E3", 3)})),
                     end_of_track})}),
         {"E1", "E2", "E3"},
         {1, 2, 3}},
        {"a block dump split into an F0 packet and F7 packets, a note between them",
         cat({header(1, 1), track({split_events(bank, 100, 700), notes,
                                   f0_event(single("After", 64)), end_of_track})}),
         plus(bank_names, {"After"}), plus_slots(bank_slots, {64})},
        {"a single dump in one-byte packets, the F7 its own packet",
         cat({header(0, 1), track({split_events(single("Tiny", 127), 1, 1), end_of_track})}),
         {"Tiny"},
         {127}},
        {"a track without its end-of-track event, unknown chunks around it",
         cat({header(1, 1), Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2},
              track({f0_event(single("NoEnd", 7))}), Bytes{'M', 'T', 'x', 'x', 0, 0, 0, 0}}),
         {"NoEnd"},
         {7}},
        {"a format 1 file without SysEx",
         cat({header(1, 2), track({tempo, end_of_track}), track({notes, end_of_track})}),
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        auto r = corvlib::read_patch_input(c.file, refusal);
        EXPECT_EQ(refusal, "");
        // Errors are reported one by one with their offsets, so that a patch missing from the
        // lists below comes with its reason.
        for (const auto& e : r.errors) ADD_FAILURE() << e.offset << ": " << e.text;
        EXPECT_EQ(names_of(r), c.names);
        EXPECT_EQ(slots_of(r), c.slots);
        for (const auto& p : r.patches) {
            // No event can start inside the 14-byte header. Both bounds are ASSERTs because the
            // offset is used as an index into the file right after them.
            ASSERT_GE(p.offset, 14);
            ASSERT_LT(p.offset, static_cast<long>(c.file.size()));
            // Every patch's offset is its event's status byte in the file.
            EXPECT_TRUE(c.file[p.offset] == 0xF0 || c.file[p.offset] == 0xF7)
                << "offset " << p.offset;
        }
    }
}

TEST(Smf, DamagedFilesAreRefusedSayingWhere) {
    const Bytes one = single("A", 0);
    Bytes bad_checksum = one;
    // Byte 95 is the checksum, just before the closing F7. Flipping its lowest bit leaves it a
    // data byte, so the message is still framed correctly and only the sum is wrong.
    bad_checksum[95] ^= 1;
    Bytes status_inside = one;
    // In the file the message's byte i lands at 24 + i, after the header (14), chunk head (8),
    // delta time and status; byte 40 is thus found at offset 64, the place the message must name.
    status_inside[40] = 0x96;
    // Only the length field is replaced; the 103-byte body stays whole. 5000 runs past the file,
    // while 50 ends the track inside the F0 event, whose data reaches body offset 99.
    auto with_track_length = [&](std::uint32_t length) {
        Bytes t = track({f0_event(one), end_of_track});
        Bytes len = be(length, 4);
        std::copy(len.begin(), len.end(), t.begin() + 4);
        return cat({header(0, 1), t});
    };
    // The offsets follow from the layout: the header's length is at 4 and its format at 8, the
    // track chunk at 14, its first delta time at 22 and its status byte at 23. In the broken-off
    // case the first event takes 8 bytes, 22 to 29, so the next status byte is at 31.
    const struct {
        const char* name;
        Bytes file;
        const char* message;
        long offset;
    } cases[] = {
        {"the header cut short", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header is cut short", 0},
        {"a header that claims more than the file",
         cat({{'M', 'T', 'h', 'd'}, be(1000, 4), be(0, 2), be(1, 2), be(96, 2)}),
         "header claims 1000 bytes", 4},
        {"format 3", cat({header(3, 1), track({end_of_track})}), "format 3 is unknown", 8},
        {"a track longer than the file", with_track_length(5000), "track 1 claims 5000 bytes", 14},
        {"a track that ends inside an event", with_track_length(50),
         "the event's 96 bytes run past the end of the track", 23},
        {"a delta time of five bytes",
         cat({header(0, 1), track({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}})}),
         "a variable-length number of more than four bytes", 22},
        {"a data byte before any status", cat({header(0, 1), track({{0x00, 0x3C, 0x40}})}),
         "data byte 0x3C with no status before it", 23},
        {"a status byte that is no file event",
         cat({header(0, 1), track({{0x00, 0xF4}, end_of_track})}),
         "status byte 0xF4 is no MIDI file event", 23},
        {"a split dump whose track ends before its F7",
         cat({header(0, 1),
              track({Bytes{0x00, 0xF0, 0x05, 0x40, 0x00, 0x20, 0x00, 0x03}, end_of_track})}),
         "track 1 ends inside this SysEx message", 23},
        {"a split dump that a new F0 event breaks off",
         cat({header(0, 1), track({Bytes{0x00, 0xF0, 0x05, 0x40, 0x00, 0x20, 0x00, 0x03},
                                   f0_event(one), end_of_track})}),
         "not finished when the next one starts at offset 31", 23},
        {"a status byte inside a dump", cat({header(0, 1), track({f0_event(status_inside)})}),
         "broken off by status byte 0x96 at offset 64", 23},
        // The SysEx reader's own errors are placed in the file too.
        {"a bad checksum",
         cat({header(0, 1), track({tempo, f0_event(bad_checksum), end_of_track})}),
         "bad checksum in single dump", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        auto r = corvlib::read_patch_input(c.file, refusal);
        // Damage found in a file is expected in the error list with an offset; the refusal text is
        // not looked at here.
        ASSERT_FALSE(r.errors.empty());
        // One error must have both the text and the offset. Others may stand beside it, as damage
        // can lead to more than one complaint.
        bool found = false;
        for (const auto& e : r.errors)
            found |= e.text.find(c.message) != std::string::npos && e.offset == c.offset;
        std::string all;
        for (const auto& e : r.errors) all += std::to_string(e.offset) + ": " + e.text + "\n";
        EXPECT_TRUE(found) << all;
    }
}

TEST(Smf, BuildTakesMidiFilesAndRefusesOtherFiles) {
    ScratchDir dir;
    // Both SysEx forms share one track: the first dump split after 20 bytes into packets of 30,
    // the second whole in an escape.
    write_file(dir / "collection.mid",
               cat({header(1, 2), track({tempo, end_of_track}),
                    track({notes, split_events(single("Split", 3), 20, 30),
                           f7_event(single("Escaped", 4)), end_of_track})}));
    write_file(dir / "plain.syx", single("Plain", 10));
    auto r = run({"build", dir / "out.K1", dir / "collection.mid", dir / "plain.syx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    std::string why;
    auto lib = corvlib::read_library(read_file(dir / "out.K1"), why);
    ASSERT_TRUE(lib) << why;
    // Records and groups are counted from 1, and the records run on across the input files in the
    // order of the arguments.
    ASSERT_EQ(lib->patch_count, 3);
    // The group is named after the file's stem, cut to six characters.
    EXPECT_EQ(lib->group_names[1], "collec");
    EXPECT_EQ(lib->records[1].name, "Split     ");
    // Slots count from 0 and the names from 1, in rows of eight: slot 3 is IA4, and slot 10, two
    // past the first row, is IB3. The comment is padded to twelve characters.
    EXPECT_EQ(lib->records[1].comment, "from IA4    ");
    EXPECT_EQ(lib->records[2].name, "Escaped   ");
    EXPECT_EQ(lib->records[3].comment, "from IB3    ");

    // The file of the issue: a dump after notes by running status used to read as a SysEx
    // message cut short by the note's status byte.
    write_file(dir / "song.mid",
               cat({header(0, 1), track({{0x00, 0x96, 0x3C, 0x40, 0x10, 0x3C, 0x00},
                                         f0_event(single("Song", 0)),
                                         end_of_track})}));
    r = run({"build", dir / "song.K1", dir / "song.mid"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The first byte decides what a file is taken for: the F0 further on in notes.txt does not
    // make it SysEx. cut.mid does begin like a MIDI file, so it is refused with an offset instead.
    const struct {
        const char* file;
        Bytes bytes;
        const char* message;
    } refused[] = {
        {"notes.txt",
         {'h', 'e', 'l', 'l', 'o', 0xF0, '\n'},
         "notes.txt: neither a SysEx file nor a Standard MIDI File (it begins with 0x68"},
        {"riff.mid",
         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},
         "riff.mid: neither a SysEx file nor a Standard MIDI File (it begins with 0x52"},
        {"cut.mid",
         {'M', 'T', 'h', 'd', 0, 0},
         "cut.mid: offset 0: the MIDI file header is cut short"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file);
        write_file(dir / c.file, c.bytes);
        // A good file comes first, to show that one bad input stops the whole build and that no
        // library is left with just the good part.
        r = run({"build", dir / "bad.K1", dir / "plain.syx", dir / c.file});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "bad.K1"));
    }
    // Real-time bytes before the first message are no reason to refuse a SysEx file.
    write_file(dir / "sensed.syx", cat({{0xFE, 0xF8}, single("Sensed", 0)}));
    r = run({"build", dir / "sensed.K1", dir / "sensed.syx"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(Smf, RealDumpInAMidiFileGivesTheSameLibrary) {
    // The dump is not generated by the fixtures, so without the test data there is nothing to
    // compare and the test is skipped.
    if (!have_testdata()) GTEST_SKIP() << "no K1 test data in " << CORVANE_TESTDATA_DIR;
    ScratchDir dir;
    const Bytes syx = read_file(testdata("KawaiK1.iD8.RimSnare.syx"));
    // split_events skips the first byte unseen and cannot take an empty message.
    ASSERT_FALSE(syx.empty());
    write_file(dir / "rim.mid",
               cat({header(0, 1), track({tempo, notes, split_events(syx, 8, 16), end_of_track})}));
    fs::copy_file(testdata("KawaiK1.iD8.RimSnare.syx"), dir / "rim.syx");
    // Both runs get the same title and an input with the stem "rim", which names the group,
    // because the two libraries are compared byte for byte below.
    ASSERT_EQ(run({"build", dir / "a.K1", "--title", "T", dir / "rim.syx"}).status, 0);
    auto r = run({"build", dir / "b.K1", "--title", "T", dir / "rim.mid"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "a.K1"), read_file(dir / "b.K1"));
}

// Every cut of a sound file and scattered damage: a result inside the file or a refusal.
TEST(Smf, DamageNeverReadsOutsideTheFile) {
    // The base holds the split, the escaped and the whole F0 form together, so cuts and damage can
    // hit each of them.
    const Bytes base =
        cat({header(1, 2), track({tempo, end_of_track}),
             track({notes, split_events(single("S", 1), 30, 20), f7_event(single("E", 2)),
                    f0_event(block_of("B")), end_of_track})});
    // Any outcome is accepted as long as its offsets stay in the file. A patch must start at an
    // existing byte; an error may also point just past the last one, where the data ran out.
    auto check = [](const Bytes& b) {
        std::string refusal;
        auto r = corvlib::read_patch_input(b, refusal);
        for (const auto& p : r.patches) {
            ASSERT_GE(p.offset, 0);
            ASSERT_LT(p.offset, static_cast<long>(b.size()));
        }
        for (const auto& d : r.errors) ASSERT_LE(d.offset, static_cast<long>(b.size()));
    };
    // The first 300 bytes hold the headers, the split dump, the escape and the start of the block
    // dump, so each cut there is tried. Beyond that comes mostly the block's data, where wider
    // steps will do.
    for (std::size_t n = 0; n <= base.size(); n += (n < 300 ? 1 : 37))
        check(Bytes(base.begin(), base.begin() + static_cast<long>(n)));
    // The seed is fixed so that a failing round comes back on the next run.
    std::mt19937 rng(5);
    for (int round = 0; round < 2000; ++round) {
        // Each round damages a fresh copy in up to three places, so the damage does not pile up
        // until the file is no longer recognised at all.
        Bytes b = base;
        for (int k = 0; k < 3; ++k) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        check(b);
    }
}
