// Brings a terminal's top-left 80 x 25 cells in line with the shown page of
// video memory and the display cursor, sending only what changed. Pure: it
// returns the bytes to write and keeps a copy of what the terminal shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc.h"

namespace mirvadex::platform::terminal {

struct CursorState {
  int row = 1;  // 1-based
  int col = 1;
  CursorShape shape = CursorShape::kHidden;
};

// The terminal's character attributes for one PC attribute byte.
struct Style {
  int fg = 0;  // SGR colour codes; 0 for the terminal's default (monochrome)
  int bg = 0;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool invisible = false;  // drawn as a blank
  friend bool operator==(const Style&, const Style&) = default;
};

// Colour adapter: the 16 ANSI colours (the PC's blue and red sit the other way
// round in the ANSI order), bit 7 blinking. Monochrome adapter: what an MDA
// shows (underline, reverse, bright, blink, invisible), no colours.
Style StyleOf(std::uint8_t attr, bool monochrome);

class Renderer {
 public:
  explicit Renderer(bool monochrome) : monochrome_(monochrome) {}

  // An update this short reaches the terminal in one read and cannot be seen
  // half drawn, so it goes without the synchronized-output wrapper, which
  // would cost more than the echo of a typed character itself.
  static constexpr std::size_t kSyncThreshold = 32;

  // The bytes that make the terminal show `video` and `cursor`, followed by
  // `bells` BEL characters; wrapped in synchronized output when longer than
  // kSyncThreshold, and empty when nothing changed and no bell is due.
  std::string Render(const VideoMemory& video, const CursorState& cursor, int bells = 0);

  // The terminal's contents and modes are unknown (start, resize, resume):
  // the next Render draws every cell and sets the cursor again.
  void Invalidate();

 private:
  struct Pos {
    int row;
    int col;
    friend bool operator==(const Pos&, const Pos&) = default;
  };

  void DrawCells(const VideoMemory& video, std::string& out);
  bool FillGap(const VideoMemory& video, int row, int from_col, int to_col, std::string& out);
  void PutCell(Cell cell, std::string& out);
  void MoveTo(Pos to, std::string& out);
  void SetStyle(const Style& style, std::string& out);
  void DrawCursor(const CursorState& cursor, std::string& out);

  bool monochrome_;
  std::array<Cell, kScreenRows * kScreenCols> shown_{};
  bool valid_ = false;
  std::uint64_t generation_ = 0;
  std::optional<Style> style_;  // what the terminal uses for the next glyph
  std::optional<Pos> pos_;      // where the terminal cursor is
  std::optional<bool> visible_;
  std::optional<CursorShape> shape_;
};

}  // namespace mirvadex::platform::terminal
