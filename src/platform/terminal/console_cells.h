// A PC cell as a Windows console shows it (CHAR_INFO: a UTF-16 character and
// the console's attribute word). Plain data, so it is tested on every host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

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

// The PC's 16 colours (the CGA/VGA text palette) as a console colour table:
// COLORREF values (0x00BBGGRR), in the order of the attribute's colour
// numbers. A console's own table is seldom the PC's: today's default shows
// the help page's light cyan on light grey at about 1.1 : 1.
using ConsoleColourTable = std::array<std::uint32_t, 16>;
ConsoleColourTable PcColourTable();

// A console's colour tables, one a screen buffer (the host's handle).
class ConsoleColourTables {
 public:
  virtual ~ConsoleColourTables() = default;
  // Nothing where the console gives no table.
  virtual std::optional<ConsoleColourTable> Get(void* buffer) = 0;
  virtual void Set(void* buffer, const ConsoleColourTable& table) = 0;
};

// Gives the program's own buffer the PC's colours, since its cells carry the
// PC's attributes, and returns the user's buffer's table as found.
std::optional<ConsoleColourTable> UsePcColours(ConsoleColourTables& tables, void* user, void* program);

// A console that keeps one table for all its buffers has given the user's
// the PC's too: it gets the one it had back. Any other console's user
// buffer is not touched.
void GiveColoursBack(ConsoleColourTables& tables, void* user, const std::optional<ConsoleColourTable>& found);

}  // namespace mirvadex::platform::terminal
