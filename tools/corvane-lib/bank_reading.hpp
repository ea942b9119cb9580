// Reading K1 banks, of singles or of multis, as `fetch`, `backup`, `restore` and `send` (for its
// backup and its read-back) show and tell it: the bar while a bank comes in, the message when one
// does not come whole, and the library group a bank becomes. The asking itself is
// midi/bank_fetch.hpp's.
#pragma once

#include <ostream>
#include <string>

#include "midi/bank_fetch.hpp"

namespace corvlib {

using midi::k1::Bank;

// The library group a bank becomes: its name, blank-padded to 6 characters ("INT I ").
std::string bank_group(const Bank& b);

// A bar on standard error while a bank comes in; only when someone is watching it.
class Progress {
  public:
    Progress(std::ostream& err, bool on) : err_(err), on_(on) {}
    ~Progress() { end_line(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // What midi::fetch_bank tells while bank `b` comes in.
    midi::FetchProgress watching(const Bank& b);
    void end_line();

  private:
    void show(std::size_t bytes);

    std::ostream& err_;
    bool on_;
    std::string bank_;
    std::size_t size_ = midi::k1::block_dump_size; // the bank's dump, in bytes
    int attempt_ = 1;
    int shown_ = -1;
    bool line_open_ = false;
};

// Why bank `b` did not come whole, as one message: what came (or did not) after how many
// requests, and what to check. `no_card` ends the message of a card bank the K1 has no card
// for: "the K1 has no memory card, so CARD E " + no_card. Empty for a whole bank.
std::string reading_failure(const midi::Fetched& f, const Bank& b, int channel,
                            const std::string& no_card);

} // namespace corvlib
