#include "platform/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal/sequences.h"

namespace mirvadex::platform::terminal {

namespace {

using seq::kSyncBegin;
using seq::kSyncEnd;

// PC colour number (0..7) -> ANSI colour offset: the PC counts blue as 1 and
// red as 4, ANSI the other way round.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint32_t kPcRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// xterm's palette entries 16 to 255: a 6 x 6 x 6 cube, then 24 greys.
constexpr std::uint32_t Xterm256(int index) {
  if (index >= 232) {
    const std::uint32_t grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

constexpr int Distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

constexpr std::array<int, 16> NearestTable() {
  std::array<int, 16> table{};
  for (int colour = 0; colour < 16; ++colour) {
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      if (Distance(Xterm256(index), kPcRgb[colour]) < Distance(Xterm256(best), kPcRgb[colour])) best = index;
    }
    table[static_cast<std::size_t>(colour)] = best;
  }
  return table;
}

constexpr std::array<int, 16> kNearest256 = NearestTable();

void Add(std::string& codes, std::string_view code) {
  if (!codes.empty()) codes += ';';
  codes += code;
}

// The SGR parameters that set `s` from a reset.
std::string OnCodes(const Style& s, ColourDepth depth) {
  std::string codes = "0";
  if (s.fg >= 0) Add(codes, ColourCode(s.fg, false, depth));
  if (s.bg >= 0) Add(codes, ColourCode(s.bg, true, depth));
  if (s.bold) Add(codes, "1");
  if (s.underline) Add(codes, "4");
  if (s.blink) Add(codes, "5");
  if (s.reverse) Add(codes, "7");
  return codes;
}

// The parameters that take the terminal from `from` to `to` without a reset,
// or nothing when a colour would have to go back to the default.
std::optional<std::string> DiffCodes(const Style& from, const Style& to, ColourDepth depth) {
  if ((from.fg != to.fg && to.fg < 0) || (from.bg != to.bg && to.bg < 0)) return std::nullopt;
  std::string codes;
  if (from.fg != to.fg) Add(codes, ColourCode(to.fg, false, depth));
  if (from.bg != to.bg) Add(codes, ColourCode(to.bg, true, depth));
  if (from.bold != to.bold) Add(codes, to.bold ? "1" : "22");
  if (from.underline != to.underline) Add(codes, to.underline ? "4" : "24");
  if (from.blink != to.blink) Add(codes, to.blink ? "5" : "25");
  if (from.reverse != to.reverse) Add(codes, to.reverse ? "7" : "27");
  return codes;
}

std::string Csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final; }

void KeepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The shortest sequence from a known position; a bare LF is never used for
// a move that must keep the column (line feed/new line mode would break it).
std::string MoveBytes(std::optional<std::pair<int, int>> from, int row, int col) {
  std::string best = seq::CursorTo(row, col);
  if (!from) return best;
  const auto [frow, fcol] = *from;
  if (frow == row) {
    KeepShorter(best, "\x1b[" + std::to_string(col) + "G");
    if (col > fcol) KeepShorter(best, Csi(col - fcol, 'C'));
    if (col < fcol) {
      KeepShorter(best, Csi(fcol - col, 'D'));
      if (fcol - col <= 4) KeepShorter(best, std::string(fcol - col, '\b'));
      if (col == 1) KeepShorter(best, "\r");
    }
    return best;
  }
  const int down = row - frow;
  if (col == fcol) KeepShorter(best, Csi(down > 0 ? down : -down, down > 0 ? 'B' : 'A'));
  if (col == 1) {
    KeepShorter(best, "\r" + Csi(down > 0 ? down : -down, down > 0 ? 'B' : 'A'));
    if (down > 0 && down <= 3) KeepShorter(best, "\r" + std::string(down, '\n'));
  }
  return best;
}

// Which G0 set a glyph needs on a terminal that takes ASCII only.
enum class Needs { kEither, kAscii, kLineDrawing };

struct Glyph {
  std::string bytes;
  Needs needs = Needs::kEither;
};

Glyph GlyphOf(Cell cell, const Style& style, GlyphSet glyphs) {
  if (style.invisible) return {" "};
  if (glyphs == GlyphSet::kUtf8) return {Utf8(Cp437ToUnicode(cell.ch))};
  if (const auto line = Cp437ToLineDrawing(cell.ch)) return {std::string(1, *line), Needs::kLineDrawing};
  const char ascii = Cp437ToAscii(cell.ch);
  // Only 0x5F to 0x7E differ between the two sets.
  return {std::string(1, ascii), ascii >= 0x5F && ascii <= 0x7E ? Needs::kAscii : Needs::kEither};
}

bool Fits(Needs needs, std::optional<bool> line_drawing) {
  return needs == Needs::kEither || line_drawing == (needs == Needs::kLineDrawing);
}

std::size_t Index(int row, int col) { return static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1)); }

}  // namespace

std::uint32_t PcRgb(int colour) { return kPcRgb[colour & 0x0F]; }

int Nearest256(int colour) { return kNearest256[static_cast<std::size_t>(colour & 0x0F)]; }

std::string ColourCode(int colour, bool background, ColourDepth depth) {
  colour &= 0x0F;
  switch (depth) {
    case ColourDepth::kDirect: {
      const std::uint32_t rgb = PcRgb(colour);
      return std::string(background ? "48;2;" : "38;2;") + std::to_string(rgb >> 16) + ";" +
             std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
    }
    case ColourDepth::kIndexed256:
      return std::string(background ? "48;5;" : "38;5;") + std::to_string(Nearest256(colour));
    case ColourDepth::kAnsi16:
      break;
  }
  const int base = background ? 40 : (colour >= 8 ? 90 : 30);
  return std::to_string(base + kAnsiOf[colour & 7]);
}

Style StyleOf(std::uint8_t attr, bool monochrome) {
  Style style;
  style.blink = (attr & 0x80) != 0;
  const int fg = attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  if (!monochrome) {
    style.fg = attr & 0x0F;
    style.bg = bg;
    return style;
  }
  if (fg == 0 && bg == 0) {
    Style invisible;
    invisible.invisible = true;
    return invisible;
  }
  style.bold = (attr & 0x08) != 0;
  style.reverse = fg == 0 && bg == 7;
  style.underline = fg == 1 && bg == 0;
  return style;
}

std::string Renderer::Render(const VideoMemory& video, const CursorState& cursor, int bells) {
  std::string body;
  if (erase_) {
    // Erased in the default colours: the area outside the PC screen is the
    // terminal's own.
    body.append(seq::kResetAttributes).append(seq::kEraseScreen);
    style_ = Style{};
    erase_ = false;
  }
  if (!valid_ || generation_ != video.generation()) {
    DrawCells(video, body);
    valid_ = true;
    generation_ = video.generation();
  }
  DrawCursor(video, cursor, body);
  if (bells > 0) body.append(static_cast<std::size_t>(bells), '\a');
  if (body.size() <= kSyncThreshold) return body;
  std::string out;
  out.reserve(body.size() + kSyncBegin.size() + kSyncEnd.size());
  out.append(kSyncBegin).append(body).append(kSyncEnd);
  return out;
}

void Renderer::Invalidate(bool erase) {
  valid_ = false;
  erase_ = erase_ || erase;
  style_.reset();
  pos_.reset();
  visible_.reset();
  shape_.reset();
  cursor_rgb_.reset();
  line_drawing_.reset();
}

void Renderer::DrawCells(const VideoMemory& video, std::string& out) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) {
      const Cell cell = video.At(row, col);
      Cell& shown = shown_[Index(row, col)];
      if (valid_ && shown == cell) continue;
      const Pos to{row, col};
      if (pos_ != to) {
        const bool filled =
            pos_ && pos_->row == row && pos_->col < col && FillGap(video, row, pos_->col, col, out);
        if (!filled) MoveTo(to, out);
      }
      PutCell(cell, out);
      shown = cell;
    }
  }
}

// Writing the unchanged cells between two changes again is cheaper than a
// cursor move when they are few and in the current style.
bool Renderer::FillGap(const VideoMemory& video, int row, int from_col, int to_col, std::string& out) {
  if (!style_) return false;
  const std::string move = MoveBytes(std::pair{row, from_col}, row, to_col);
  std::string fill;
  for (int col = from_col; col < to_col; ++col) {
    const Cell cell = video.At(row, col);
    const Style style = StyleOf(cell.attr, options_.monochrome);
    if (!(style == *style_)) return false;
    const Glyph glyph = GlyphOf(cell, style, options_.glyphs);
    if (!Fits(glyph.needs, line_drawing_)) return false;
    fill += glyph.bytes;
    if (fill.size() >= move.size()) return false;
  }
  out += fill;
  pos_ = Pos{row, to_col};
  return true;
}

void Renderer::PutCell(Cell cell, std::string& out) {
  const Style style = StyleOf(cell.attr, options_.monochrome);
  SetStyle(style, out);
  const Glyph glyph = GlyphOf(cell, style, options_.glyphs);
  if (!Fits(glyph.needs, line_drawing_)) {
    const bool line_drawing = glyph.needs == Needs::kLineDrawing;
    out += line_drawing ? seq::kLineDrawingSet : seq::kAsciiSet;
    line_drawing_ = line_drawing;
  }
  out += glyph.bytes;
  // After column 80 the terminal may wait to wrap (a terminal exactly 80
  // wide) or stand in column 81: only an absolute move is safe.
  if (pos_ && pos_->col < kScreenCols) {
    ++pos_->col;
  } else {
    pos_.reset();
  }
}

void Renderer::MoveTo(Pos to, std::string& out) {
  std::optional<std::pair<int, int>> from;
  if (pos_) from = std::pair{pos_->row, pos_->col};
  out += MoveBytes(from, to.row, to.col);
  pos_ = to;
}

void Renderer::SetStyle(const Style& style, std::string& out) {
  if (style_ && *style_ == style) return;
  std::string codes = OnCodes(style, options_.colours);
  if (style_) {
    auto diff = DiffCodes(*style_, style, options_.colours);
    if (diff && diff->size() < codes.size()) codes = std::move(*diff);
  }
  if (!codes.empty()) out.append(seq::kCsi).append(codes).append("m");
  style_ = style;
}

void Renderer::DrawCursor(const VideoMemory& video, const CursorState& cursor, std::string& out) {
  if (cursor.shape == CursorShape::kHidden) {
    if (visible_ != false) out += seq::kHideCursor;
    visible_ = false;
    return;
  }
  if (shape_ != cursor.shape) {
    out += cursor.shape == CursorShape::kUnderline ? seq::kCursorUnderline : seq::kCursorBlock;
    shape_ = cursor.shape;
  }
  ColourCursor(video, cursor, out);
  const Pos at{std::clamp(cursor.row, 1, kScreenRows), std::clamp(cursor.col, 1, kScreenCols)};
  if (pos_ != at) MoveTo(at, out);
  if (visible_ != true) out += seq::kShowCursor;
  visible_ = true;
}

// A PC draws the cursor in the foreground colour of the cell under it; a
// terminal's theme may draw it black on the black cells of every prompt.
void Renderer::ColourCursor(const VideoMemory& video, const CursorState& cursor, std::string& out) {
  if (!options_.cursor_colour || options_.monochrome) return;
  const Cell cell = video.At(std::clamp(cursor.row, 1, kScreenRows), std::clamp(cursor.col, 1, kScreenCols));
  const std::uint32_t rgb = PcRgb(cell.attr & 0x0F);
  if (cursor_rgb_ == rgb) return;
  out += seq::CursorColour(rgb);
  cursor_rgb_ = rgb;
}

}  // namespace mirvadex::platform::terminal
