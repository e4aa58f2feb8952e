// Brings a terminal's top-left 80 x 25 cells in line with the shown page of
// video memory and the display cursor, sending only what changed. Pure: it
// returns the bytes to write and keeps a copy of what the terminal shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/pc.h"
#include "platform/terminal/terminal_type.h"

namespace mirvadex::platform::terminal {

struct CursorState {
  int row = 1;  // 1-based
  int col = 1;
  CursorShape shape = CursorShape::kHidden;
};

// The terminal's character attributes for one PC attribute byte.
struct Style {
  int fg = -1;  // PC colour numbers; -1 for the terminal's default (monochrome)
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
  bool invisible = false;  // drawn as a blank
  friend bool operator==(const Style&, const Style&) = default;
};

// Colour adapter: foreground 0 to 15 and background 0 to 7, bit 7 blinking.
// Monochrome adapter: what an MDA shows (underline, reverse, bright, blink,
// invisible), no colours.
Style StyleOf(std::uint8_t attr, bool monochrome);

// The PC's own colour (the CGA/VGA text palette) as 0xRRGGBB.
std::uint32_t PcRgb(int colour);

// The entry of xterm's 256-colour palette nearest to a PC colour, from the
// fixed part (16 to 255) that themes leave alone.
int Nearest256(int colour);

// The SGR parameters that select a PC colour as foreground or background:
// "36" and "46" for cyan with 16 colours (the PC's blue and red sit the other
// way round in the ANSI order), "38;5;37", "38;2;0;170;170".
std::string ColourCode(int colour, bool background, ColourDepth depth);

struct RenderOptions {
  bool monochrome = false;
  ColourDepth colours = ColourDepth::kAnsi16;
  GlyphSet glyphs = GlyphSet::kUtf8;
  // The cursor takes the foreground colour of the cell it stands on, as on
  // the PC (OSC 12), where the terminal understands it.
  bool cursor_colour = false;
};

class Renderer {
 public:
  explicit Renderer(RenderOptions options) : options_(options) {}
  explicit Renderer(bool monochrome) : Renderer(RenderOptions{.monochrome = monochrome}) {}

  // An update this short reaches the terminal in one read and cannot be seen
  // half drawn, so it goes without the synchronized-output wrapper, which
  // would cost more than the echo of a typed character itself.
  static constexpr std::size_t kSyncThreshold = 32;

  // The bytes that make the terminal show `video` and `cursor`, followed by
  // `bells` BEL characters; wrapped in synchronized output when longer than
  // kSyncThreshold, and empty when nothing changed and no bell is due.
  std::string Render(const VideoMemory& video, const CursorState& cursor, int bells = 0);

  // The terminal's contents and modes are unknown (start, resize, resume):
  // the next Render draws every cell and sets the cursor again. With
  // `erase`, it first erases the whole terminal, so nothing is left beside
  // or below the 80 x 25 cells of a larger one.
  void Invalidate(bool erase = false);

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
  void DrawCursor(const VideoMemory& video, const CursorState& cursor, std::string& out);
  void ColourCursor(const VideoMemory& video, const CursorState& cursor, std::string& out);

  RenderOptions options_;
  std::array<Cell, kScreenRows * kScreenCols> shown_{};
  bool valid_ = false;
  bool erase_ = false;
  std::uint64_t generation_ = 0;
  std::optional<Style> style_;  // what the terminal uses for the next glyph
  std::optional<Pos> pos_;      // where the terminal cursor is
  std::optional<bool> visible_;
  std::optional<CursorShape> shape_;
  std::optional<std::uint32_t> cursor_rgb_;
  std::optional<bool> line_drawing_;  // whether G0 is DEC Special Graphics
};

}  // namespace mirvadex::platform::terminal
