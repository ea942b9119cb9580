/*
 * Turns the wanted part of memory and the dumps of a file into an ordered list of steps, then
 * words that list before and after it is carried out. A part is a bit mask over the positions in
 * memory_blocks, and the word table, the filter and the list of touched blocks all share that
 * numbering. The steps keep the order of the dumps, and both the summary and the expected contents
 * depend on it. Whoever carries out the plan fills in each step's state, which the summary then
 * counts.
 */
#include "restore_plan.hpp"

#include <array>

#include "library/multi_layout.hpp"

namespace corvlib {

namespace {

using midi::k1::DumpTarget;
using midi::k1::memory_blocks;
using midi::SlotState;

bool same_block(const Bank& a, const Bank& b) {
    return a.memory == b.memory && a.block == b.block;
}

// The result is used as a shift count, so -1 has to be ruled out first: takes() tests for it, and
// plan_restore() asks only about banks that takes() has accepted.
int block_index(const Bank& b) {
    for (std::size_t k = 0; k < memory_blocks.size(); ++k)
        if (same_block(memory_blocks[k], b)) return static_cast<int>(k);
    return -1;
}

struct PartWord {
    const char* word;
    unsigned blocks; // bit k: memory_blocks[k] (INT I, INT i, INT multis, CARD E, CARD e, CARD multis)
};
// The masks follow the order of memory_blocks and must change with it. "singles" is 0x1B, bits 0,
// 1, 3 and 4: the first two blocks of each memory.
constexpr std::array<PartWord, 10> part_words = {{
    {"int", 0x07},
    {"card", 0x38},
    {"singles", 0x1B},
    {"multis", 0x24},
    {"I", 0x01},
    {"i", 0x02},
    {"int-multis", 0x04},
    {"E", 0x08},
    {"e", 0x10},
    {"card-multis", 0x20},
}};

// Three names give "a, b and c", two give "a and b".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k ? (k + 1 == names.size() ? " and " : ", ") : "") + names[k];
    return text.empty() ? "none" : text;
}

// The data bytes of a one dump.
std::vector<std::uint8_t> one_record(const RestoreStep& s, int size) {
    // The dump must hold at least header_size + size bytes.
    const auto at = s.dump.begin() + midi::k1::header_size;
    return {at, at + size};
}

} // namespace

bool MemoryPart::takes(const Bank& b) const {
    const int k = block_index(b);
    return k >= 0 && (blocks >> k & 1u) != 0;
}

// Words add up: "int,E" gives 0x07 | 0x08 = 0x0F, and a repeated word changes nothing. Case
// matters, as "I" and "i" are different blocks.
std::optional<MemoryPart> parse_memory_part(const std::string& text, std::string& why) {
    MemoryPart part;
    std::size_t at = 0;
    // The body runs at least once, so an empty text is looked up as an empty word and refused. So
    // is "int,": the second word starts at the end of the text, where substr still gives an empty
    // string.
    do {
        const std::size_t comma = text.find(',', at);
        const std::string word = text.substr(at, comma == std::string::npos ? comma : comma - at);
        bool known = false;
        for (const PartWord& w : part_words)
            if (word == w.word) part.blocks |= w.blocks, known = true;
        if (!known) {
            why = "--only takes int, card, singles, multis, I, i, E, e, int-multis or "
                  "card-multis (several with commas), not \"" +
                  word + "\"";
            return std::nullopt;
        }
        at = comma == std::string::npos ? comma : comma + 1;
    } while (at != std::string::npos);
    return part;
}

// The backup name and verify keep their defaults here. If the part takes none of the dumps, the
// steps and blocks are empty.
RestorePlan plan_restore(const std::vector<FileDump>& dumps, const MemoryPart& part, int channel) {
    RestorePlan plan;
    unsigned touched = 0;
    for (const FileDump& d : dumps) {
        if (!part.takes(d.target.bank)) continue;
        plan.steps.push_back({d.target, midi::k1::on_channel(d.message, channel), d.offset});
        touched |= 1u << block_index(d.target.bank);
    }
    // Going through memory_blocks rather than the dumps lists a block once, in the fixed order,
    // however many steps write into it.
    for (std::size_t k = 0; k < memory_blocks.size(); ++k)
        if (touched >> k & 1u) plan.blocks.push_back(memory_blocks[k]);
    return plan;
}

std::string step_text(const RestoreStep& s) {
    std::string name = s.target.name();
    // Pads to 13 columns, but leaves at least two spaces: a name of 3 characters gets 10, one of
    // 12 gets 2.
    name.resize(std::max<std::size_t>(name.size() + 2, 13), ' ');
    const Bank& b = s.target.bank;
    switch (s.target.kind) {
    case DumpTarget::Kind::block:
        break;
    case DumpTarget::Kind::single:
        return name + "one single";
    case DumpTarget::Kind::multi:
        return name + "one multi";
    }
    return name + "block of 32 " + (b.of_multis() ? "multis " : "singles ") +
           midi::k1::record_text(b, 0) + (b.of_multis() ? " to " : "-") +
           midi::k1::record_text(b, midi::k1::block_patches - 1);
}

// The range is half open, and an empty one gives "none".
std::string step_names(const std::vector<RestoreStep>& steps, std::size_t from, std::size_t to) {
    std::vector<std::string> names;
    for (std::size_t k = from; k < to;) {
        const DumpTarget& t = steps[k].target;
        std::size_t end = k + 1;
        if (t.kind != DumpTarget::Kind::block)
            while (end < to && steps[end].target.kind == t.kind &&
                   steps[end].target.number == t.number + static_cast<int>(end - k))
                ++end;
        const DumpTarget& last = steps[end - 1].target;
        if (end - k == 1)
            names.push_back(t.name());
        else if (t.kind == DumpTarget::Kind::single)
            names.push_back(t.name() + "-" + last.name());
        else
            names.push_back("multis " + library::multi::multi_text(t.number) + " to " +
                            library::multi::multi_text(last.number));
        k = end;
    }
    return joined(names);
}

std::string restore_summary(const RestorePlan& plan) {
    std::size_t written = 0, unconfirmed = 0;
    for (const RestoreStep& s : plan.steps) {
        // A step without a state equals neither value, so it falls into the rest, reported as not
        // written.
        if (s.state == SlotState::written) ++written;
        if (s.state == SlotState::not_confirmed) ++unconfirmed;
    }
    // The counts serve as positions. With 5 steps, 3 written and 1 not confirmed, the ranges are 0
    // to 2, 3, and 4.
    const std::size_t n = plan.steps.size(), sure = written + unconfirmed;
    std::string text = "written: " + step_names(plan.steps, 0, written);
    if (unconfirmed) text += "; not confirmed: " + step_names(plan.steps, written, sure);
    return text + "; not written: " + step_names(plan.steps, sure, n);
}

std::vector<std::optional<std::vector<std::uint8_t>>> expected_records(const RestorePlan& plan,
                                                                       const Bank& b) {
    std::vector<std::optional<std::vector<std::uint8_t>>> out(midi::k1::block_patches);
    const int size = midi::k1::record_size(b);
    // Step order decides: a single after a block replaces just its own record, while a block after
    // a single replaces that too.
    for (const RestoreStep& s : plan.steps) {
        if (!same_block(s.target.bank, b)) continue;
        if (s.target.kind == DumpTarget::Kind::block) {
            for (int i = 0; i < midi::k1::block_patches; ++i) {
                const auto r = midi::k1::block_record(s.dump, b, i);
                out[static_cast<std::size_t>(i)].emplace(r.begin(), r.end());
            }
        } else {
            // Target numbers count on from the bank's first_slot, so subtracting it gives the
            // record's place within the block.
            out[static_cast<std::size_t>(s.target.number - b.first_slot)] = one_record(s, size);
        }
    }
    return out;
}

} // namespace corvlib
