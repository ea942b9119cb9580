// Key code texts: an ordinary key is its one byte; an extended key is the byte 0 followed by the
// PC scan code. Every part of the program compares keys as these texts. Owns no state.
#pragma once

#include <string>

namespace platform {

inline std::string ext_key(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

inline const std::string nul_char{'\0'};
inline const std::string timer_tick = nul_char; // the status timer's pseudo key
inline const std::string key_home = ext_key(0x47);
inline const std::string key_up = ext_key(0x48);
inline const std::string key_pgup = ext_key(0x49);
inline const std::string key_pad_minus = ext_key(0x4A);
inline const std::string key_left = ext_key(0x4B);
inline const std::string key_right = ext_key(0x4D);
inline const std::string key_pad_plus = ext_key(0x4E);
inline const std::string key_end = ext_key(0x4F);
inline const std::string key_down = ext_key(0x50);
inline const std::string key_pgdn = ext_key(0x51);
inline const std::string key_ins = ext_key(0x52);
inline const std::string key_del = ext_key(0x53);
inline const std::string key_ctrl_left = ext_key(0x73);
inline const std::string key_ctrl_right = ext_key(0x74);
// Ctrl+Up / Ctrl+Down: the PC scan codes of those keys. They step the destination slot where a
// terminal cannot tell the keypad's plus and minus from the main keyboard's.
inline const std::string key_ctrl_up = ext_key(0x8D);
inline const std::string key_ctrl_down = ext_key(0x91);
inline const std::string key_ctrl_c{'\x03'};
inline const std::string key_backspace{'\x08'};
inline const std::string key_tab{'\x09'};
inline const std::string key_enter{'\x0D'};
inline const std::string key_esc{'\x1B'};

// Line-drawing characters of code page 437.
constexpr char box_bar = '\xB3';
constexpr char box_double_bar = '\xBA';

} // namespace platform
