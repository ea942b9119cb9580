// Any bytes as a SysEx file for the library tool. The reader must never fault, and every patch
// it takes out must come from inside the file, in file order, with data bytes a K1 can hold.
// The measures of each patch are derived too: for one whose parameters are all in the K1's
// ranges, every measure must fit its library column. The same bytes as a K1's answer to a block
// request: a dump the fetch accepts as whole and sound must read as 32 patches without an error.
// And the same bytes as any build input, a MIDI file among them: every patch found and every
// diagnostic must lie inside the file, and the stream taken out of a MIDI file must hold only
// whole messages, each from F0 to F7 with data bytes between.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "measures.hpp"
#include "midi/k1_messages.hpp"
#include "smf.hpp"
#include "sysex_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const corvlib::ReadResult r = corvlib::read_sysex_stream(bytes);
    long last = -1;
    int number = 0;
    for (const corvlib::FoundPatch& p : r.patches) {
        if (p.offset < 0 || p.offset + corvlib::single_size > static_cast<long>(size)) std::abort();
        if (p.offset < last || p.number != ++number) std::abort();
        last = p.offset;
        for (std::uint8_t b : p.data)
            if (b > 0x7F) std::abort();
        const corvlib::Measures m = corvlib::derive_measures(p.data);
        if (!corvlib::k1_range_problems(p.data).empty()) continue;
        if (m.attack < 0 || m.attack > 150 || m.sustain < 0 || m.sustain > 255) std::abort();
        if (m.tuning < -128 || m.tuning > 127) std::abort();
        if (m.primary < 1 || m.primary > 256 || m.secondary < 1 || m.secondary > 256) std::abort();
    }
    for (const auto& d : r.errors)
        if (d.offset < 0 || d.offset > static_cast<long>(size)) std::abort();

    // The bank and channel the dump's own header names, when it is long enough to name them.
    if (size > 7) {
        const int channel = (data[2] & 0x0F) + 1;
        for (const midi::k1::Bank& b : midi::k1::banks) {
            if (b.memory != data[6] || b.block != data[7]) continue;
            if (midi::k1::block_problem(bytes, b, channel).empty() &&
                (r.patches.size() != 32 || !r.errors.empty()))
                std::abort();
        }
    }

    std::string refusal;
    const corvlib::ReadResult any = corvlib::read_patch_input(bytes, refusal);
    for (const corvlib::FoundPatch& p : any.patches)
        if (p.offset < 0 || p.offset >= static_cast<long>(size) || p.slot < -1 || p.slot > 127)
            std::abort();
    for (const auto* list : {&any.errors, &any.warnings})
        for (const auto& d : *list)
            if (d.offset < 0 || d.offset > static_cast<long>(size)) std::abort();
    if (corvlib::is_midi_file(bytes)) {
        const corvlib::SmfSysex smf = corvlib::read_smf(bytes);
        bool inside = false;
        for (std::uint8_t b : smf.stream) {
            if (inside && b >= 0x80 && b != 0xF7) std::abort();
            if (b == 0xF0) inside = true;
            if (b == 0xF7) inside = false;
        }
        if (inside) std::abort();
        for (std::size_t i = 0; i < smf.pieces.size(); ++i) {
            const std::size_t end =
                i + 1 < smf.pieces.size() ? smf.pieces[i + 1].stream_at : smf.stream.size();
            if (smf.pieces[i].stream_at >= end ||
                smf.pieces[i].file_at + (end - smf.pieces[i].stream_at) > size)
                std::abort();
        }
    }
    return 0;
}
