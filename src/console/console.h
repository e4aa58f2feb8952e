// The console: the 80 x 25 text screen with its cursor, colours and writing
// rules, the key wait and the bell. Every screen of the program is drawn
// through these operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc.h"

namespace mirvadex::console {

struct ConsoleState {
  int row = 1;
  int col = 1;  // 81: past the end of the row, the line feed still pending
  int foreground = 7;
  int background = 0;
  std::uint8_t attribute = 0x07;
};

class Console {
 public:
  // Takes the screen as it finds it; the position is where the cursor stood.
  explicit Console(platform::Pc& pc);

  void ClearScreen();
  void Locate(int row, int col);                  // error 5 out of range
  void SetColor(int foreground, int background);  // error 5 out of range
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text = {});
  void PrintLine(long number);  // " 53 "
  void WaitKey();
  void Beep();

  // The rules that the answer prompts build on.
  void WriteChar(std::uint8_t ch);  // the character rule
  void LineFeed();
  void ApplyStringRule(std::size_t length);
  // Rows 1 to 24 up by one, the new row 24 blank in the current attribute.
  void ScrollUp();
  // Puts the display cursor where the next output goes (column 81 shows as 80),
  // for code that has moved the position through state().
  void SyncCursor();

  ConsoleState& state() { return state_; }
  const ConsoleState& state() const { return state_; }
  platform::Pc& pc() { return pc_; }

 private:
  platform::Pc& pc_;
  ConsoleState state_;
};

// Ctrl-C or Ctrl-Break: "*Break*" at the hardware cursor, a key, and the end
// of the program (throws platform::ProgramEnd), as DOS ends a program that
// is broken off.
[[noreturn]] void EndOnBreak(platform::Pc& pc);

// The attribute byte of a colour pair: blink, background mod 8, foreground mod 16.
std::uint8_t AttributeOf(int foreground, int background);

}  // namespace mirvadex::console
