#include "platform/terminal/console_cells.h"

#include "platform/cp437.h"
#include "platform/terminal/renderer.h"

namespace mirvadex::platform::terminal {

ConsoleCell ConsoleCellOf(Cell cell, bool monochrome) {
  const auto glyph = static_cast<char16_t>(Cp437ToUnicode(cell.ch));  // all of code page 437 is 16-bit
  if (!monochrome) return ConsoleCell{glyph, static_cast<std::uint16_t>(cell.attr & 0x7F)};
  const Style style = StyleOf(cell.attr, true);
  if (style.invisible) return ConsoleCell{u' ', 0x07};
  std::uint16_t attributes = style.bold ? 0x0F : 0x07;
  if (style.reverse) attributes = 0x70;
  if (style.underline) attributes |= kConsoleUnderscore;
  return ConsoleCell{glyph, attributes};
}

}  // namespace mirvadex::platform::terminal
