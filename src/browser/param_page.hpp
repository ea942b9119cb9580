// The parameter page (F2): every parameter of one patch over the whole screen, the common part
// and then the four sources side by side, on two pages, with what differs from the marked patch
// (F3) highlighted. The drawing is a pure function of a decoded list into the grid; show_params
// and mark_patch are the two keys, the only parts that read the library file and the keyboard.
// Changes nothing of the library; the browser's screen stands as it was when the page goes.
#pragma once

#include <span>
#include <string_view>

#include "browser/browser.hpp"
#include "library/single_params.hpp"
#include "platform/colours.hpp"
#include "platform/screen.hpp"

namespace browser {

// What a page is drawn from; the lists and texts stay owned by the caller.
struct ParamPage {
    std::span<const library::Param> params{};
    std::string_view name{}; // the patch's name as stored (CP437), trailing blanks cut
    std::string_view kind{}; // library::kind_name of the patch; "" for none
    // The marked patch compared with this one (the marked patch's list first), and its name as
    // stored; nullptr for none.
    const library::Comparison* against = nullptr;
    std::string_view marked_name{};
    bool is_marked = false; // this patch is the marked one
};

// The pages the parameters take.
int param_page_count(const ParamPage& page);

// Draws page `number` (0 first) over all 25 rows of the grid and hides the cursor.
void draw_param_page(platform::Screen& s, const platform::Scheme& scheme, const ParamPage& page,
                     int number);

// F2: the highlighted patch's parameters, read afresh from the library file as a send reads
// them, until a key other than PgUp and PgDn ("Lib Changed" instead when the file was changed
// since it was loaded). That key is not acted on; Ctrl+C ends the program.
void show_params(const Context& c);
// F3: marks the highlighted patch for later pages to compare against; on the marked patch,
// clears the mark.
void mark_patch(const View& c);

} // namespace browser
