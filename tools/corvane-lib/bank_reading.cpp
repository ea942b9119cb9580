/*
 * Draws a one-line progress bar while a bank's bytes arrive and words the message for a bank that
 * did not come whole. The callback from watching() notes the bank when the byte count is zero,
 * then hands each count to show(), which redraws the line after a carriage return. That line stays
 * open until end_line() or the destructor ends it, so end_line() belongs before other text on the
 * same stream. The callback points at its Progress, which must outlive it.
 */
#include "bank_reading.hpp"

#include <algorithm>

#include "library/library_format.hpp"
#include "midi/answers.hpp"

namespace corvlib {

std::string bank_group(const Bank& b) {
    return library::fit(b.name, library::group_name_width);
}

midi::FetchProgress Progress::watching(const Bank& b) {
    // Name and size are copied into the callback, so it does not need b to stay alive.
    return [this, name = std::string(b.name), size = static_cast<std::size_t>(midi::k1::dump_size(b))](
               int attempt, std::size_t bytes) {
        if (bytes == 0) {
            bank_ = name;
            size_ = size;
            attempt_ = attempt;
            shown_ = -1;
        }
        show(bytes);
    };
}

void Progress::show(std::size_t bytes) {
    if (!on_) return;
    const int width = 32;
    // Multiplying before dividing keeps the fraction: half the bytes give 16 of 32 marks. The cap
    // at size_ keeps an overlong dump inside the bar; size_ must not be zero.
    const int filled = static_cast<int>(std::min(bytes, size_) * width / size_);
    // An unchanged bar is redrawn only at the start and at the end of a dump.
    if (filled == shown_ && bytes != 0 && bytes < size_) return;
    shown_ = filled;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    std::string count = std::to_string(std::min(bytes, size_));
    // The inner min keeps the unsigned subtraction from wrapping when the count has more than 4
    // digits.
    count.insert(0, 4 - std::min<std::size_t>(count.size(), 4), ' ');
    err_ << "\rcorvane-lib: " << bank_
         << (bank_.size() < 6 ? std::string(6 - bank_.size(), ' ') : "") << " [" << bar << "] "
         << count << "/" << size_ << (attempt_ > 1 ? " (asked again)" : "             ")
         << std::flush;
    line_open_ = true;
}

void Progress::end_line() {
    if (line_open_) err_ << "\n" << std::flush;
    line_open_ = false;
}

std::string reading_failure(const midi::Fetched& f, const Bank& b, int channel,
                            const std::string& no_card) {
    using Kind = midi::Fetched::Kind;
    const std::string name = b.name;
    const int asked = f.requests ? f.requests : midi::fetch_attempts;
    const std::string times = " (asked " + std::to_string(asked) + (asked == 1 ? " time)" : " times)");
    if (f.no_card()) return "the K1 has no memory card, so " + name + " " + no_card;
    // A block that came spoilt and then failed patch by patch too says which patch.
    const std::string patches =
        f.patch_failure.empty() ? "" : "; asked for patch by patch, " + f.patch_failure;
    switch (f.kind) {
    case Kind::whole:
        return {};
    case Kind::damaged:
        return name + " came damaged" + times + ": " + f.problem + patches;
    case Kind::cut:
        return name + " came cut short" + times + ": only " + std::to_string(f.dump.size()) +
               " of " + std::to_string(midi::k1::dump_size(b)) +
               " bytes; check the MIDI cable and that nothing else sends on this port" + patches;
    case Kind::answered: {
        static const char hex[] = "0123456789ABCDEF";
        // The code is spelled as two hex digits, high nibble first: 0x4A reads "4A".
        return name + " never came" + times + ": the K1 answered with code " +
               hex[(f.code >> 4) & 15] + hex[f.code & 15] + " instead; " +
               midi::no_answer_advice(channel);
    }
    case Kind::never_came:
        break;
    }
    return name + " never came from the K1" + times + "; " + midi::no_answer_advice(channel);
}

} // namespace corvlib
