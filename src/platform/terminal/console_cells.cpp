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

ConsoleColourTable PcColourTable() {
  ConsoleColourTable table{};
  for (int colour = 0; colour < 16; ++colour) {
    const std::uint32_t rgb = PcRgb(colour);
    table[static_cast<std::size_t>(colour)] = (rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16;
  }
  return table;
}

std::optional<ConsoleColourTable> UsePcColours(ConsoleColourTables& tables, void* user, void* program) {
  const std::optional<ConsoleColourTable> found = tables.Get(user);
  tables.Set(program, PcColourTable());
  return found;
}

void GiveColoursBack(ConsoleColourTables& tables, void* user,
                     const std::optional<ConsoleColourTable>& found) {
  if (found && tables.Get(user) != found) tables.Set(user, *found);
}

}  // namespace mirvadex::platform::terminal
