#include "platform/terminal/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace mirvadex::platform::terminal {

namespace {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";

// PC colour number (0..7) -> ANSI colour offset: the PC counts blue as 1 and
// red as 4, ANSI the other way round.
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::vector<int> OnCodes(const Style& s) {
  std::vector<int> codes;
  if (s.fg != 0) codes.push_back(s.fg);
  if (s.bg != 0) codes.push_back(s.bg);
  if (s.bold) codes.push_back(1);
  if (s.underline) codes.push_back(4);
  if (s.blink) codes.push_back(5);
  if (s.reverse) codes.push_back(7);
  return codes;
}

// The codes that take the terminal from `from` to `to` without a reset, or
// nothing when a colour would have to go back to the default.
std::optional<std::vector<int>> DiffCodes(const Style& from, const Style& to) {
  if ((from.fg != to.fg && to.fg == 0) || (from.bg != to.bg && to.bg == 0)) return std::nullopt;
  std::vector<int> codes;
  if (from.fg != to.fg) codes.push_back(to.fg);
  if (from.bg != to.bg) codes.push_back(to.bg);
  if (from.bold != to.bold) codes.push_back(to.bold ? 1 : 22);
  if (from.underline != to.underline) codes.push_back(to.underline ? 4 : 24);
  if (from.blink != to.blink) codes.push_back(to.blink ? 5 : 25);
  if (from.reverse != to.reverse) codes.push_back(to.reverse ? 7 : 27);
  return codes;
}

std::string Joined(const std::vector<int>& codes) {
  std::string text;
  for (const int code : codes) {
    if (!text.empty()) text += ';';
    text += std::to_string(code);
  }
  return text;
}

std::string Csi(int n, char final) { return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final; }

std::string Cup(int row, int col) {
  if (row == 1 && col == 1) return "\x1b[H";
  if (col == 1) return "\x1b[" + std::to_string(row) + "H";
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

void KeepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

// The shortest sequence from a known position; a bare LF is never used for
// a move that must keep the column (line feed/new line mode would break it).
std::string MoveBytes(std::optional<std::pair<int, int>> from, int row, int col) {
  std::string best = Cup(row, col);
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

std::string Glyph(Cell cell, const Style& style) {
  if (style.invisible) return " ";
  return Utf8(Cp437ToUnicode(cell.ch));
}

std::size_t Index(int row, int col) { return static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1)); }

}  // namespace

Style StyleOf(std::uint8_t attr, bool monochrome) {
  Style style;
  style.blink = (attr & 0x80) != 0;
  const int fg = attr & 0x07;
  const int bg = (attr >> 4) & 0x07;
  if (!monochrome) {
    style.fg = ((attr & 0x08) != 0 ? 90 : 30) + kAnsiOf[fg];
    style.bg = 40 + kAnsiOf[bg];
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
  if (!valid_ || generation_ != video.generation()) {
    DrawCells(video, body);
    valid_ = true;
    generation_ = video.generation();
  }
  DrawCursor(cursor, body);
  if (bells > 0) body.append(static_cast<std::size_t>(bells), '\a');
  if (body.size() <= kSyncThreshold) return body;
  std::string out;
  out.reserve(body.size() + kSyncBegin.size() + kSyncEnd.size());
  out.append(kSyncBegin).append(body).append(kSyncEnd);
  return out;
}

void Renderer::Invalidate() {
  valid_ = false;
  style_.reset();
  pos_.reset();
  visible_.reset();
  shape_.reset();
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
    const Style style = StyleOf(cell.attr, monochrome_);
    if (!(style == *style_)) return false;
    fill += Glyph(cell, style);
    if (fill.size() >= move.size()) return false;
  }
  out += fill;
  pos_ = Pos{row, to_col};
  return true;
}

void Renderer::PutCell(Cell cell, std::string& out) {
  const Style style = StyleOf(cell.attr, monochrome_);
  SetStyle(style, out);
  out += Glyph(cell, style);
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
  std::string codes = "0";
  const std::string on = Joined(OnCodes(style));
  if (!on.empty()) codes += ";" + on;
  if (style_) {
    if (const auto diff = DiffCodes(*style_, style)) {
      if (diff->empty()) codes.clear();
      const std::string joined = Joined(*diff);
      if (joined.size() < codes.size()) codes = joined;
    }
  }
  if (!codes.empty()) out += "\x1b[" + codes + "m";
  style_ = style;
}

void Renderer::DrawCursor(const CursorState& cursor, std::string& out) {
  if (cursor.shape == CursorShape::kHidden) {
    if (visible_ != false) out += "\x1b[?25l";
    visible_ = false;
    return;
  }
  if (shape_ != cursor.shape) {
    out += cursor.shape == CursorShape::kUnderline ? "\x1b[4 q" : "\x1b[2 q";
    shape_ = cursor.shape;
  }
  const Pos at{std::clamp(cursor.row, 1, kScreenRows), std::clamp(cursor.col, 1, kScreenCols)};
  if (pos_ != at) MoveTo(at, out);
  if (visible_ != true) out += "\x1b[?25h";
  visible_ = true;
}

}  // namespace mirvadex::platform::terminal
