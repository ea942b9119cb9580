// Key code texts: an ordinary key is its one byte; an extended key is the byte 0 followed by the
// PC scan code. Every part of the program compares keys as these texts. Owns no state.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline std::string ext_key(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

inline const std::string nul_char{'\0'};
inline const std::string timer_tick = nul_char; // the status timer's pseudo key
// The function keys: F1 to F10 are PC scan codes 0x3B to 0x44, F11 and F12 came later as 0x85
// and 0x86.
inline const std::string key_f1 = ext_key(0x3B);
inline const std::string key_f2 = ext_key(0x3C);
inline const std::string key_f3 = ext_key(0x3D);
inline const std::string key_f4 = ext_key(0x3E);
inline const std::string key_f5 = ext_key(0x3F);
inline const std::string key_f6 = ext_key(0x40);
inline const std::string key_f7 = ext_key(0x41);
inline const std::string key_f8 = ext_key(0x42);
inline const std::string key_f9 = ext_key(0x43);
inline const std::string key_f10 = ext_key(0x44);
inline const std::string key_f11 = ext_key(0x85);
inline const std::string key_f12 = ext_key(0x86);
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

// F1 to F12.
inline bool is_function_key(std::string_view key) {
    if (key.size() != 2 || key[0] != '\0') return false;
    const auto scan = static_cast<unsigned char>(key[1]);
    return (scan >= 0x3B && scan <= 0x44) || scan == 0x85 || scan == 0x86;
}

// Line-drawing characters of code page 437.
constexpr char box_bar = '\xB3';
constexpr char box_double_bar = '\xBA';

} // namespace platform
