// The steps that Enter, F5 and F8 share: the highlighted record read afresh for a send, and the
// status field while the K1 is asked and after. Not for use outside the browser.
#pragma once

#include <optional>
#include <string>

#include "browser/browser.hpp"
#include "library/library_format.hpp"

namespace browser::detail {

// The highlighted patch's record as the library file holds it now, or nothing, with the reason
// in the status field, when nothing may go out for it: the file was changed since it was loaded
// ("Lib Changed", against the identity taken at loading), or the record holds a byte that
// is no MIDI data byte ("Bad Patch  "). Nothing, and nothing shown, for an empty library.
std::optional<library::PatchRecord> record_to_send(const View& c);

// "Sending...." in the status field, shown at once on the console: the K1 is being asked.
void show_sending(const View& c, platform::Console* console);

// `text` in the status field, kept as the last send's outcome: steady for a success, blinking
// for a failure until the status timer prints it steady.
void show_outcome(const View& c, const std::string& text, bool success);

} // namespace browser::detail
