#include "window/window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace mirvadex::window {

namespace {

using Byte = std::uint8_t;
using platform::BiosDataArea;
using platform::VideoMemory;

// The line images hold one full screen row; a longer line (a caller beyond
// the routine's limits) is clipped to it rather than overrunning the image.
constexpr int kImageCells = 80;
using LineImage = std::array<Byte, kImageCells>;

constexpr Byte Low8(long long value) { return static_cast<Byte>(value & 0xFF); }

template <std::size_t N>
constexpr std::array<Byte, N> Blanks() {
  std::array<Byte, N> blanks{};
  blanks.fill(' ');
  return blanks;
}

// One call's working record. The 8-bit fields wrap as 8-bit values.
struct WindowState {
  Byte cur_left = 0, cur_top = 0, cur_right = 0, cur_bottom = 0;
  Byte run_row = 0, run_col = 0;
  Byte run_attr = 0;
  Byte shadow_attr = 0;
  Byte window_attr = 0;
  Byte title_len = 0;
  Byte inner_width = 0;
  Byte line_len = 0;
  std::string_view title;
  Byte border_style = 0;
  Byte screen_cols = 0;
  std::uint16_t video_segment = 0;
  std::uint16_t page_offset = 0;
  Byte effects = 0;
  const std::array<Byte, 2> shadow_side = Blanks<2>();
  LineImage top_line{}, middle_line{}, bottom_line{};
  const LineImage shadow_row = Blanks<kImageCells>();
};

struct BorderChars {
  Byte top_left, horizontal_top, top_right;
  Byte side;
  Byte bottom_left, horizontal_bottom, bottom_right;
};

// CP437 box drawing; any style above 4 draws as 4.
constexpr std::array<BorderChars, 5> kBorders{{
    {' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {218, 196, 191, 179, 192, 196, 217},
    {201, 205, 187, 186, 200, 205, 188},
    {214, 196, 183, 186, 211, 196, 189},
    {213, 205, 184, 179, 212, 205, 190},
}};

struct Rect8 {
  Byte left, top, right, bottom;
  friend bool operator==(const Rect8&, const Rect8&) = default;
};

Rect8 ToRect8(int left, int top, int right, int bottom) {
  return {Low8(left), Low8(top), Low8(right), Low8(bottom)};
}

// The centre the explosion grows from: one or two columns (and rows) wide.
Rect8 ExplosionStart(const Rect8& target) {
  const Byte h = Low8(Low8(target.right - target.left) / 2);
  const Byte v = Low8(Low8(target.bottom - target.top) / 2);
  return {Low8(target.left + h), Low8(target.top + v), Low8(target.right - h), Low8(target.bottom - v)};
}

// Sides move 3 columns a frame, top and bottom 1 row, each stopping on its
// own at its final place. The gaps are taken as 8-bit distances, so even a
// rectangle given inside out reaches its end.
void StepOut(Rect8& cur, const Rect8& target) {
  if (cur.left != target.left) {
    cur.left = Low8(cur.left - target.left) <= 3 ? target.left : Low8(cur.left - 3);
  }
  if (cur.right != target.right) {
    cur.right = Low8(target.right - cur.right) <= 3 ? target.right : Low8(cur.right + 3);
  }
  if (cur.top != target.top) cur.top = Low8(cur.top - 1);
  if (cur.bottom != target.bottom) cur.bottom = Low8(cur.bottom + 1);
}

// The starting rectangle itself is never drawn, unless it is already final.
template <typename OnFrame>
void Explode(const Rect8& target, OnFrame&& on_frame) {
  Rect8 cur = ExplosionStart(target);
  do {
    StepOut(cur, target);
    on_frame(cur);
  } while (!(cur == target));
}

WindowState Prepare(const platform::Pc& pc, std::string_view title, int border_style, int effects,
                    int foreground, int background, int page) {
  WindowState s;
  s.screen_cols = Low8(pc.bios.ReadWord(BiosDataArea::kColumnsOffset));
  s.video_segment = (pc.bios.ReadByte(BiosDataArea::kEquipmentOffset) & 0x30) == 0x30
                        ? VideoMemory::kMonoSegment
                        : VideoMemory::kColourSegment;
  s.border_style = Low8(border_style);
  s.page_offset = static_cast<std::uint16_t>(Low8(page) * VideoMemory::kPageBytes);
  s.window_attr = Low8((background & 7) * 16 + ((foreground & 16) != 0 ? 128 : 0) + (foreground & 15));
  s.shadow_attr = Low8(foreground & 15);
  s.title_len = Low8(static_cast<long long>(title.size()));
  s.title = title;
  s.effects = Low8(effects);
  return s;
}

void FillLine(LineImage& line, Byte first, Byte inner, Byte last, int cells) {
  const int stored = std::min(cells, kImageCells);
  for (int i = 0; i < stored; ++i) line[i] = i == 0 ? first : i == cells - 1 ? last : inner;
}

// "[", the title and "]" from the line's second cell. The fit is tested in
// full width, so a title of 254 or 255 characters cannot slip through an
// 8-bit wrap of its length plus the brackets.
void PutTitle(const WindowState& s, LineImage& line) {
  if (s.title_len == 0 || s.title_len + 2 >= s.inner_width) return;
  auto put = [&line](int index, char ch) {
    if (index < kImageCells) line[index] = static_cast<Byte>(ch);
  };
  put(1, '[');
  for (int i = 0; i < s.title_len; ++i) put(2 + i, s.title[i]);
  put(s.title_len + 2, ']');
}

void BuildLines(WindowState& s) {
  s.inner_width = Low8(s.cur_right - s.cur_left + 1);
  s.line_len = Low8(s.inner_width + 2);
  const BorderChars& b = kBorders[std::min<std::size_t>(s.border_style, kBorders.size() - 1)];
  FillLine(s.top_line, b.top_left, b.horizontal_top, b.top_right, s.line_len);
  FillLine(s.middle_line, b.side, ' ', b.side, s.line_len);
  FillLine(s.bottom_line, b.bottom_left, b.horizontal_bottom, b.bottom_right, s.line_len);
  PutTitle(s, s.top_line);
}

// Waits for the start of a retrace, the only moment a colour adapter takes a
// store without snow. (The interrupt masking around it has no counterpart.)
void WaitForRetraceStart(platform::StatusPort& status) {
  while ((status.Read() & 1) != 0) {
  }
  while ((status.Read() & 1) == 0) {
  }
}

// Offsets are 16-bit, as the adapter's address register is: a page offset
// added to a cell's offset wraps at 64 KiB, and a store that then falls
// outside video memory is dropped by the memory itself.
void WriteRun(platform::Pc& pc, const WindowState& s, std::span<const Byte> chars, int n) {
  n = std::min(n, static_cast<int>(chars.size()));
  if (n <= 0) return;
  auto offset = static_cast<std::uint16_t>(2 * ((s.run_row - 1) * s.screen_cols + (s.run_col - 1)));
  const bool colour = s.video_segment != VideoMemory::kMonoSegment;
  if (colour) offset = static_cast<std::uint16_t>(offset + s.page_offset);
  const auto attr = static_cast<std::uint16_t>(s.run_attr << 8);
  for (int i = 0; i < n; ++i) {
    if (colour) WaitForRetraceStart(pc.status);
    pc.video.Store(static_cast<std::uint16_t>(offset + 2 * i), static_cast<std::uint16_t>(attr | chars[i]));
  }
}

void Run(platform::Pc& pc, WindowState& s, int row, int col, Byte attr, std::span<const Byte> chars, int n) {
  s.run_row = Low8(row);
  s.run_col = Low8(col);
  s.run_attr = attr;
  WriteRun(pc, s, chars, n);
}

void DrawFrame(platform::Pc& pc, WindowState& s) {
  BuildLines(s);
  const bool shadow = s.effects > 1;
  const int edge = s.cur_left - 1;
  const int shadow_col = s.cur_left - 3;
  Run(pc, s, s.cur_top - 1, edge, s.window_attr, s.top_line, s.line_len);
  for (int row = s.cur_top; row <= s.cur_bottom; ++row) {
    if (shadow) Run(pc, s, row, shadow_col, s.shadow_attr, s.shadow_side, 2);
    Run(pc, s, row, edge, s.window_attr, s.middle_line, s.line_len);
  }
  if (shadow) Run(pc, s, s.cur_bottom + 1, shadow_col, s.shadow_attr, s.shadow_side, 2);
  Run(pc, s, s.cur_bottom + 1, edge, s.window_attr, s.bottom_line, s.line_len);
  if (shadow) Run(pc, s, s.cur_bottom + 2, shadow_col, s.shadow_attr, s.shadow_row, s.line_len);
  pc.status.EndOfFrame();
}

void SetCurrent(WindowState& s, const Rect8& rect) {
  s.cur_left = rect.left;
  s.cur_top = rect.top;
  s.cur_right = rect.right;
  s.cur_bottom = rect.bottom;
}

}  // namespace

void ExplodeWindow(platform::Pc& pc, int left, int top, int right, int bottom, std::string_view title,
                   int border_style, int effects, int foreground, int background, int page) {
  WindowState s = Prepare(pc, title, border_style, effects, foreground, background, page);
  const Rect8 requested = ToRect8(left, top, right, bottom);
  if ((s.effects & 1) == 0) {
    SetCurrent(s, requested);
    DrawFrame(pc, s);
    return;
  }
  Explode(requested, [&pc, &s](const Rect8& cur) {
    SetCurrent(s, cur);
    DrawFrame(pc, s);
  });
}

void ShowMainWindow(platform::Pc& pc) {
  ExplodeWindow(pc, 2, 2, 78, 20, "Mirvadex By Quillendorff", 1, 1, 3, 0, 0);
}

std::vector<WindowRect> ExplosionFrames(int left, int top, int right, int bottom) {
  std::vector<WindowRect> frames;
  Explode(ToRect8(left, top, right, bottom), [&frames](const Rect8& cur) {
    frames.push_back({cur.left, cur.top, cur.right, cur.bottom});
  });
  return frames;
}

}  // namespace mirvadex::window
