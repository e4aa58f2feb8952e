// A PC cell as a Windows console shows it (CHAR_INFO: a UTF-16 character and
// the console's attribute word). Plain data, so it is tested on every host.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace mirvadex::platform::terminal {

struct ConsoleCell {
  char16_t ch = u' ';
  std::uint16_t attributes = 0x07;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// The console's "underscore" attribute bit (COMMON_LVB_UNDERSCORE).
inline constexpr std::uint16_t kConsoleUnderscore = 0x8000;

// Colour adapter: the console's attribute word has the PC's layout for the
// colours (blue 1, green 2, red 4, bright 8; background times 16), so they
// pass as they are. The console cannot blink: a blinking cell (bit 7) shows
// steady in its colours, never as a bright background. Monochrome adapter:
// what an MDA shows (normal, bright, reverse, underline, invisible) in grey
// on black.
ConsoleCell ConsoleCellOf(Cell cell, bool monochrome);

}  // namespace mirvadex::platform::terminal
