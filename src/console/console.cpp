/*
 * Keeps a position and an attribute in state_ and turns text into screen cells written there.
 * Printed text passes through WriteChar(), which feeds a line only when a character needs the next
 * row, and operations that move the position end in SyncCursor() so that the display cursor
 * follows. EndOnBreak() stands apart: it bypasses state_ and leaves by throwing.
 */
#include "console/console.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/run_time_error.h"

namespace mirvadex::console {

namespace {

using platform::Cell;
using platform::kScreenCols;
using platform::kScreenRows;

// Row 25 lies outside the scrolling area.
constexpr int kScrollBottom = kScreenRows - 1;
constexpr int kPastEnd = kScreenCols + 1;

}  // namespace

std::uint8_t AttributeOf(int foreground, int background) {
  // Foregrounds 16 to 31 blink: AttributeOf(20, 1) gives 0x80 | 0x10 | 4, which is 0x94.
  const int blink = foreground >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | ((background % 8) << 4) | (foreground % 16));
}

Console::Console(platform::Pc& pc) : pc_(pc) {
  state_.row = std::clamp(pc_.display.CursorRow(), 1, kScreenRows);
  state_.col = std::clamp(pc_.display.CursorCol(), 1, kScreenCols);
  pc_.display.SetCursorShape(platform::CursorShape::kHidden);
  SyncCursor();
}

void Console::ClearScreen() {
  const Cell blank{' ', state_.attribute};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) pc_.video.Put(row, col, blank);
  }
  state_.row = 1;
  state_.col = 1;
  SyncCursor();
}

void Console::Locate(int row, int col) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols)
    platform::RaiseError(platform::ErrorNumber::kIllegalFunctionCall);
  state_.row = row;
  state_.col = col;
  SyncCursor();
}

void Console::SetColor(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    platform::RaiseError(platform::ErrorNumber::kIllegalFunctionCall);
  }
  state_.foreground = foreground;
  state_.background = background;
  state_.attribute = AttributeOf(foreground, background);
}

void Console::PrintText(std::string_view text) {
  ApplyStringRule(text.size());
  for (const char c : text) WriteChar(static_cast<std::uint8_t>(c));
}

void Console::PrintLine(std::string_view text) {
  PrintText(text);
  LineFeed();
}

void Console::PrintLine(long number) {
  std::string text = std::to_string(number);
  // The blank stands where a minus sign would: 53 gives " 53 ", -7 gives "-7 ".
  if (number >= 0) text.insert(text.begin(), ' ');
  text.push_back(' ');
  PrintLine(std::string_view(text));
}

void Console::WaitKey() {
  // A break key is passed over here; it neither ends the wait nor the program.
  while (pc_.keyboard.ReadKey().IsBreak()) {
  }
}

void EndOnBreak(platform::Pc& pc) {
  // Long enough to read the message before a key typed ahead could end it.
  constexpr std::chrono::milliseconds kBreakPause{300};
  auto& keyboard = pc.keyboard;
  keyboard.FlushBuffer();
  platform::ConsoleOutput(pc, "*Break*");
  platform::ConsoleOutput(pc, "\r\nHit any key to return to system");
  pc.timer.Pause(kBreakPause);
  // Keys typed before the message could be read are not the answer to it.
  keyboard.FlushBuffer();
  keyboard.ReadKey();
  platform::ConsoleOutput(pc, "\r\n");
  throw platform::ProgramEnd(0);
}

void Console::Beep() { pc_.display.Bell(); }

void Console::WriteChar(std::uint8_t ch) {
  // A full row feeds only when one more character comes, so PrintLine() of 80 characters from
  // column 1 leaves no empty row behind.
  if (state_.col == kPastEnd) LineFeed();
  pc_.video.Put(state_.row, state_.col, Cell{ch, state_.attribute});
  ++state_.col;
  SyncCursor();
}

void Console::LineFeed() {
  state_.col = 1;
  // Output on row 25 goes on in row 24 after a scroll, just as it does from row 24; row 25 itself
  // stays as it was.
  if (state_.row == kScreenRows) state_.row = kScrollBottom;
  if (state_.row == kScrollBottom) {
    ScrollUp();
  } else {
    ++state_.row;
  }
  SyncCursor();
}

void Console::ApplyStringRule(std::size_t length) {
  // In column 71 ten characters still fit and eleven start a new row. From column 1 a longer text
  // simply wraps, since a new row would give it no more room.
  const auto room = static_cast<std::size_t>(kPastEnd - state_.col);
  if (length > room && state_.col != 1) LineFeed();
}

void Console::ScrollUp() {
  // Top row first, so that each row is read before it is overwritten.
  for (int row = 1; row < kScrollBottom; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) pc_.video.Put(row, col, pc_.video.At(row + 1, col));
  }
  const Cell blank{' ', state_.attribute};
  for (int col = 1; col <= kScreenCols; ++col) pc_.video.Put(kScrollBottom, col, blank);
}

void Console::SyncCursor() { pc_.display.SetCursorPosition(state_.row, std::min(state_.col, kScreenCols)); }

}  // namespace mirvadex::console
