#include "window/window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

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

// The routine's working record. Every call sets afresh each field it uses;
// the 8-bit fields wrap as 8-bit values.
struct WindowState {
  Byte curLeft, curTop, curRight, curBottom;
  Byte runRow, runCol;
  Byte runAttr;
  Byte shadowAttr;
  Byte windowAttr;
  Byte titleLen;
  Byte innerWidth;
  Byte lineLen;
  const char* titleText;
  Byte borderStyle;
  Byte screenCols;
  std::uint16_t videoSegment;
  std::uint16_t statusPort;
  std::uint16_t pageOffset;
  Byte effects;
  Byte finalLeft, finalTop, finalRight, finalBottom;
  const std::array<Byte, 2> shadowSide = Blanks<2>();
  LineImage topLine, middleLine, bottomLine;
  const LineImage shadowRow = Blanks<kImageCells>();
};

WindowState windowState;

struct BorderChars {
  Byte topLeft, horizontalTop, topRight;
  Byte side;
  Byte bottomLeft, horizontalBottom, bottomRight;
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

void Prepare(platform::Pc& pc, std::string_view title, int borderStyle, int effects, int foreground,
             int background, int page) {
  WindowState& s = windowState;
  s.screenCols = Low8(pc.bios.ReadWord(BiosDataArea::kColumnsOffset));
  s.statusPort = static_cast<std::uint16_t>(pc.bios.ReadWord(BiosDataArea::kCrtBaseOffset) + 6);
  s.videoSegment = (pc.bios.ReadByte(BiosDataArea::kEquipmentOffset) & 0x30) == 0x30
                       ? VideoMemory::kMonoSegment
                       : VideoMemory::kColourSegment;
  s.borderStyle = Low8(borderStyle);
  s.pageOffset = static_cast<std::uint16_t>(Low8(page) * VideoMemory::kPageBytes);
  s.windowAttr = Low8((background & 7) * 16 + ((foreground & 16) != 0 ? 128 : 0) + (foreground & 15));
  s.shadowAttr = Low8(foreground & 15);
  s.titleLen = Low8(static_cast<long long>(title.size()));
  s.titleText = title.data();
  s.effects = Low8(effects);
}

void FillLine(LineImage& line, Byte first, Byte inner, Byte last, int cells) {
  const int stored = std::min(cells, kImageCells);
  for (int i = 0; i < stored; ++i) line[i] = i == 0 ? first : i == cells - 1 ? last : inner;
}

// "[", the title and "]" from the line's second cell. The fit is tested in
// full width, so a title of 254 or 255 characters cannot slip through an
// 8-bit wrap of its length plus the brackets.
void PutTitle(LineImage& line) {
  const WindowState& s = windowState;
  if (s.titleLen == 0 || s.titleLen + 2 >= s.innerWidth) return;
  auto put = [&line](int index, char ch) {
    if (index < kImageCells) line[index] = static_cast<Byte>(ch);
  };
  put(1, '[');
  for (int i = 0; i < s.titleLen; ++i) put(2 + i, s.titleText[i]);
  put(s.titleLen + 2, ']');
}

void BuildLines() {
  WindowState& s = windowState;
  s.innerWidth = Low8(s.curRight - s.curLeft + 1);
  s.lineLen = Low8(s.innerWidth + 2);
  const BorderChars& b = kBorders[std::min<std::size_t>(s.borderStyle, kBorders.size() - 1)];
  FillLine(s.topLine, b.topLeft, b.horizontalTop, b.topRight, s.lineLen);
  FillLine(s.middleLine, b.side, ' ', b.side, s.lineLen);
  FillLine(s.bottomLine, b.bottomLeft, b.horizontalBottom, b.bottomRight, s.lineLen);
  PutTitle(s.topLine);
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
void WriteRun(platform::Pc& pc, std::span<const Byte> chars, int n) {
  const WindowState& s = windowState;
  n = std::min(n, static_cast<int>(chars.size()));
  if (n <= 0) return;
  auto offset = static_cast<std::uint16_t>(2 * ((s.runRow - 1) * s.screenCols + (s.runCol - 1)));
  const bool colour = s.videoSegment != VideoMemory::kMonoSegment;
  if (colour) offset = static_cast<std::uint16_t>(offset + s.pageOffset);
  const auto attr = static_cast<std::uint16_t>(s.runAttr << 8);
  for (int i = 0; i < n; ++i) {
    if (colour) WaitForRetraceStart(pc.status);
    pc.video.Store(static_cast<std::uint16_t>(offset + 2 * i), static_cast<std::uint16_t>(attr | chars[i]));
  }
}

void Run(platform::Pc& pc, int row, int col, Byte attr, std::span<const Byte> chars, int n) {
  WindowState& s = windowState;
  s.runRow = Low8(row);
  s.runCol = Low8(col);
  s.runAttr = attr;
  WriteRun(pc, chars, n);
}

void DrawFrame(platform::Pc& pc) {
  BuildLines();
  const WindowState& s = windowState;
  const bool shadow = s.effects > 1;
  const int edge = s.curLeft - 1;
  const int shadowCol = s.curLeft - 3;
  Run(pc, s.curTop - 1, edge, s.windowAttr, s.topLine, s.lineLen);
  for (int row = s.curTop; row <= s.curBottom; ++row) {
    if (shadow) Run(pc, row, shadowCol, s.shadowAttr, s.shadowSide, 2);
    Run(pc, row, edge, s.windowAttr, s.middleLine, s.lineLen);
  }
  if (shadow) Run(pc, s.curBottom + 1, shadowCol, s.shadowAttr, s.shadowSide, 2);
  Run(pc, s.curBottom + 1, edge, s.windowAttr, s.bottomLine, s.lineLen);
  if (shadow) Run(pc, s.curBottom + 2, shadowCol, s.shadowAttr, s.shadowRow, s.lineLen);
  pc.status.EndOfFrame();
}

void SetCurrent(const Rect8& rect) {
  WindowState& s = windowState;
  s.curLeft = rect.left;
  s.curTop = rect.top;
  s.curRight = rect.right;
  s.curBottom = rect.bottom;
}

}  // namespace

void ExplodeWindow(platform::Pc& pc, int left, int top, int right, int bottom, std::string_view title,
                   int borderStyle, int effects, int foreground, int background, int page) {
  Prepare(pc, title, borderStyle, effects, foreground, background, page);
  WindowState& s = windowState;
  const Rect8 requested = ToRect8(left, top, right, bottom);
  if ((s.effects & 1) == 0) {
    SetCurrent(requested);
    DrawFrame(pc);
  } else {
    s.finalLeft = requested.left;
    s.finalTop = requested.top;
    s.finalRight = requested.right;
    s.finalBottom = requested.bottom;
    Explode(Rect8{s.finalLeft, s.finalTop, s.finalRight, s.finalBottom}, [&pc](const Rect8& cur) {
      SetCurrent(cur);
      DrawFrame(pc);
    });
  }
  s.titleText = nullptr;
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
