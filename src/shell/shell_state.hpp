// State owned by the program shell: the screen stage, the file name being opened or shown, the
// shell's own colours, and the resource block read from the program file. (The MIDI channel the
// title screen asks for is the MIDI link's.)
#pragma once

#include <string>

namespace shell {

struct Resources {
    std::string wave_names; // 256 entries of 17 characters: entry w names K1 wave w + 1
    std::string help_text;  // 18 lines of 80 characters, no line ends
};

// The stage the state loop runs next.
enum class ScreenState { quit, title, browser };

struct Shell {
    ScreenState screen_state = ScreenState::title;
    std::string file_name;
    int saved_fg = 7;
    int saved_bg = 0;
    std::string command_tail;
    char option_letter = 0;
    std::string program_file; // the running executable, which carries the resource block
};

} // namespace shell
