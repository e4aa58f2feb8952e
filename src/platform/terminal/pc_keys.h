// The PC keys of the enhanced keyboard, as the BIOS reports them with
// their modifiers: shared by the decoders of every host's keyboard input.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc.h"

namespace mirvadex::platform::terminal {

// Scan codes of the enhanced keyboard that the program never tells apart
// but that a PC would deliver.
inline constexpr std::uint8_t kCtrlAt = 0x03;
inline constexpr std::uint8_t kCtrlUp = 0x8D;
inline constexpr std::uint8_t kCtrlDown = 0x91;
inline constexpr std::uint8_t kCtrlIns = 0x92;
inline constexpr std::uint8_t kCtrlDel = 0x93;
inline constexpr std::uint8_t kAltHome = 0x97;
inline constexpr std::uint8_t kAltUp = 0x98;
inline constexpr std::uint8_t kAltPgUp = 0x99;
inline constexpr std::uint8_t kAltLeft = 0x9B;
inline constexpr std::uint8_t kAltRight = 0x9D;
inline constexpr std::uint8_t kAltEnd = 0x9F;
inline constexpr std::uint8_t kAltDown = 0xA0;
inline constexpr std::uint8_t kAltPgDn = 0xA1;
inline constexpr std::uint8_t kAltIns = 0xA2;
inline constexpr std::uint8_t kAltDel = 0xA3;

struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

enum class Nav { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel };

// A cursor-pad key; the BIOS looks at Alt before Ctrl, and Shift leaves these
// keys alone.
Key NavKey(Nav nav, Mods mods);

// Function key 1 to 12, with Alt before Ctrl before Shift.
Key FunctionKey(int n, Mods mods);

bool IsLetter(char32_t c);
bool IsDigit(char32_t c);

// Alt with a letter or a digit; nothing for any other character.
std::optional<Key> AltKey(char32_t c);

// Ctrl with a letter or one of @ space 2 [ \ ] ^ 6 _ -; nothing otherwise.
std::optional<Key> CtrlKey(char32_t c);

// The code a typed or pasted glyph stands for. A glyph of the control range
// whose code is an editing key on the PC (Enter, Esc, Backspace, Ctrl-C...)
// is not taken: pasting "♪" must not end the answer, nor "♥" the
// program. The others are typed as the characters they show.
std::optional<std::uint8_t> GlyphCode(char32_t ch);

}  // namespace mirvadex::platform::terminal
