// Auditions and put-backs: what the browser keeps so that browsing leaves the K1 as it found it,
// and what tells that the patch sent is still the patch shown. Owns the scratch slot's own patch
// while auditions hold it, the patches --keep fetched before Enter first wrote over their slots,
// the test note and the library file's identity at loading. Talks to the K1 through
// midi/send.hpp and midi/bank_fetch.hpp, and writes its one file, the rescue of a patch it could
// not put back, through platform/files.hpp. Knows nothing of the shell, which calls it last.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser.hpp"
#include "browser/test_note.hpp"
#include "library/library_format.hpp"
#include "midi/link.hpp"
#include "midi/send.hpp"
#include "platform/files.hpp"

namespace browser {

// iD8: the last internal slot. A program change to a card slot may select a multi, so the scratch
// slot is always an internal one, IA1 to iD8.
constexpr int default_scratch_slot = 63;
constexpr bool is_scratch_slot(int slot) {
    return slot >= 0 && slot < midi::k1::memory_slots;
}

// A slot's own patch, fetched before the browser first wrote over it, and the channel of the K1
// it came from.
struct KeptPatch {
    int channel = 1;
    int slot = 0;
    library::PatchRecord data{};
};

// A kept patch, and whether the slot may hold anything else now: only then is there anything to
// put back. A send the K1 refused leaves the slot as it was.
struct KeptSlot {
    KeptPatch kept;
    bool written_over = false;
};

struct Audition {
    int scratch_slot = default_scratch_slot; // --scratch
    bool keep = false;                       // --keep
    // The scratch slot while auditions hold it.
    std::optional<KeptSlot> scratch;
    // With --keep, the slots Enter sent to, the one written over last at the end.
    std::vector<KeptSlot> kept;
    TestNote note;
};

// Enter's send of `data` to `slot` through `link`, on its channel, after the test note is let go.
// With --keep, the slot's own patch is fetched first, the first time; when it cannot be, nothing
// is sent, the status says "Cannot Keep" and the answer is nothing. A write to the scratch slot
// ends the auditions' claim on it.
std::optional<midi::SendOutcome> send_keeping(const View& c, midi::Link& link, Audition& a,
                                              const library::PatchRecord& data, int slot);

// F5: the highlighted patch to the scratch slot, its own patch fetched first on each visit, the
// K1's answer in the status field and no sent mark set.
void audition_current(const View& c, midi::Link& link, platform::Console* console, Audition& a);
// F8: the slot Enter wrote over last given back what it held before its first overwrite, and its
// sent mark cleared; a beep when there is none.
void put_back_last(const View& c, midi::Link& link, platform::Console* console, Audition& a);
// Esc: the test note let go, and the scratch slot given back its own patch. A put-back that fails
// beeps and keeps the patch for the next way out.
void leave_browser(Audition& a, midi::Link& link, platform::Console* console);

// The end of the program, on its every way out, while the exit signals are held: the test note
// let go, and the scratch slot given back its own patch. Returns the lines to say once the
// terminal is restored: when the put-back failed, which slot and where its patch was saved
// instead (the rescue file); and the --keep slots written over and not put back.
std::vector<std::string> leave_k1_as_found(Audition& a, midi::Link& link);

// The name of the rescue file for `slot`, written at `when` (local time):
// corvane-rescue-iD8-YYYYMMDD-HHMMSS.syx.
std::string rescue_file_name(int slot, std::time_t when);

} // namespace browser
