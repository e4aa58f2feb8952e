/*
 * Draws windows on a PC held in memory and compares the bytes left in its video memory, along with
 * counts of retraces and frames, against expected values. A test prepares the screen and BIOS data
 * first, since drawing reads the BIOS fields when called, then draws and reads cells back. Rows
 * and columns count from 1. The rectangle handed in is the interior: the border lies one cell
 * outside it and the shadow beyond that. The main window's frame list serves both the test that
 * computes it and the one that watches it being drawn.
 */
#include "window/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/memory_pc.h"

namespace mirvadex::window {
namespace {

using platform::BiosDataArea;
using platform::Cell;
using platform::MemoryPc;

// The windows below do not draw this pair of character and attribute, so a cell still equal to it
// was left untouched.
constexpr Cell kMarker{'x', 0x4F};

// A cell as stored on `page`, with `cols` cells a row.
Cell PageCell(const MemoryPc& m, int page, int row, int col, int cols = 80) {
  // Two bytes a cell, character first. Page 1, row 4, column 9 at 80 columns is 4096 + 2 * (3 * 80
  // + 8) = 4592, with the attribute at 4593. The page step stays 4096 whatever cols is.
  const std::size_t offset = page * 4096 + 2 * ((row - 1) * cols + (col - 1));
  return Cell{m.video.bytes()[offset], m.video.bytes()[offset + 1]};
}

void FillPage0(MemoryPc& m, Cell cell) {
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int col = 1; col <= platform::kScreenCols; ++col) m.video.Put(row, col, cell);
  }
}

// The count includes both ends and must be at least 2: a 1 would ask std::string for -1
// characters, which becomes an enormous size and throws.
std::string Line(char first, char inner, char last, int cells) {
  return first + std::string(cells - 2, inner) + last;
}

// Takes the whole of video memory, not just page 0, so a comparison also catches stray writes to
// other pages.
std::vector<std::uint8_t> Bytes(const MemoryPc& m) {
  return {m.video.bytes().begin(), m.video.bytes().end()};
}

// Retrace bit toggling on every read, and a copy of page 0 at each frame's end.
class FrameRecorder : public platform::StatusPort {
 public:
  // Keeps a reference, so the video memory must outlive the recorder.
  explicit FrameRecorder(const platform::VideoMemory& video) : video_(video) {}
  // Starting from 1, the reads give 0, 1, 0, 1, so a wait for the bit to drop and then rise ends
  // after two reads. A fixed value would never show that edge.
  std::uint8_t Read() override { return bit_ ^= 1; }
  // 4000 bytes are 80 x 25 cells of two bytes. A copy is needed because the next frame is drawn
  // over the same memory.
  void EndOfFrame() override { frames.emplace_back(video_.bytes().begin(), video_.bytes().begin() + 4000); }

  std::vector<std::vector<std::uint8_t>> frames;

 private:
  const platform::VideoMemory& video_;
  std::uint8_t bit_ = 1;
};

// Interiors as left, top, right, bottom. The first reaches 3 columns and 1 row out from the centre
// at column 40, row 11, and the edges then move by the same step until they meet the target: the
// top stays at 2 from the ninth frame on, and the left edge ends by going from 4 to 2, not 1.
const std::vector<WindowRect> kMainFrames = {
    {37, 10, 43, 12}, {34, 9, 46, 13}, {31, 8, 49, 14}, {28, 7, 52, 15}, {25, 6, 55, 16},
    {22, 5, 58, 17},  {19, 4, 61, 18}, {16, 3, 64, 19}, {13, 2, 67, 20}, {10, 2, 70, 20},
    {7, 2, 73, 20},   {4, 2, 76, 20},  {2, 2, 78, 20}};

TEST(ExplosionFrames, GrowFromTheCentreToTheRequestedRectangle) {
  struct Case {
    const char* name;
    WindowRect target;
    std::vector<WindowRect> frames;
  };
  // When right minus left is odd there are two middle columns: for 2 to 77 they are 39 and 40, so
  // the first frame runs from 36 to 43. The target's edges limit the first frame too, which is why
  // 10 to 11 is done at once. In the last case 258, -254, 590 and -492 reduce to 2, 2, 78 and 20.
  const Case cases[] = {
      {"main window", {2, 2, 78, 20}, kMainFrames},
      {"odd width starts two columns wide",
       {2, 2, 77, 19},
       {{36, 9, 43, 12},
        {33, 8, 46, 13},
        {30, 7, 49, 14},
        {27, 6, 52, 15},
        {24, 5, 55, 16},
        {21, 4, 58, 17},
        {18, 3, 61, 18},
        {15, 2, 64, 19},
        {12, 2, 67, 19},
        {9, 2, 70, 19},
        {6, 2, 73, 19},
        {3, 2, 76, 19},
        {2, 2, 77, 19}}},
      {"one row still grows sideways", {10, 5, 20, 5}, {{12, 5, 18, 5}, {10, 5, 20, 5}}},
      {"start already final", {10, 5, 11, 6}, {{10, 5, 11, 6}}},
      {"single cell", {10, 5, 10, 5}, {{10, 5, 10, 5}}},
      {"only the low 8 bits count", {2 + 256, 2 - 256, 78 + 512, 20 - 512}, kMainFrames},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExplosionFrames(c.target.left, c.target.top, c.target.right, c.target.bottom), c.frames)
        << c.name;
  }
}

TEST(ExplosionFrames, EndsEvenForARectangleGivenInsideOut) {
  const auto frames = ExplosionFrames(30, 20, 10, 5);
  // Must be fatal: back() on an empty vector is undefined.
  ASSERT_FALSE(frames.empty());
  EXPECT_LE(frames.size(), 256u);
  EXPECT_EQ(frames.back(), (WindowRect{30, 20, 10, 5}));
}

TEST(ShowMainWindow, DrawsTheTitledFrameOverRowsOneToTwentyOne) {
  MemoryPc m;
  FillPage0(m, kMarker);
  m.display.SetCursorPosition(7, 33);
  m.display.SetCursorShape(platform::CursorShape::kBlock);

  ShowMainWindow(m.pc());

  // 79 cells: two corners, 26 for the bracketed title and 51 of border.
  EXPECT_EQ(m.Text(1, 1, 79), "\xDA[Mirvadex By Quillendorff]" + std::string(51, '\xC4') + "\xBF");
  for (int row = 2; row <= 20; ++row) EXPECT_EQ(m.Text(row, 1, 79), Line('\xB3', ' ', '\xB3', 79)) << row;
  EXPECT_EQ(m.Text(21, 1, 79), Line('\xC0', '\xC4', '\xD9', 79));
  for (int row = 1; row <= 21; ++row) {
    for (int col = 1; col <= 79; ++col) ASSERT_EQ(m.At(row, col).attr, 0x03) << row << "," << col;
    EXPECT_EQ(m.At(row, 80), kMarker) << row;
  }
  for (int row = 22; row <= 25; ++row) EXPECT_EQ(m.Text(row), std::string(80, 'x')) << row;

  // Every cell waits for the start of its own retrace.
  EXPECT_EQ(m.status.retraces, 10587);
  // 10587 is the sum of the cells of the 13 frames, borders included, from 9 x 5 = 45 for the
  // first to 79 x 21 = 1659 for the last. Each cell costs two reads.
  EXPECT_EQ(m.status.reads, 2 * 10587);
  EXPECT_EQ(m.status.frames, 13);

  EXPECT_EQ(m.display.CursorRow(), 7);
  EXPECT_EQ(m.display.CursorCol(), 33);
  EXPECT_EQ(m.display.cursor_shape(), platform::CursorShape::kBlock);
}

TEST(ShowMainWindow, EachFrameIsDrawnWhereTheExplosionPutsItAndShowsTheTitleOnceItFits) {
  MemoryPc m;
  FrameRecorder recorder(m.video);
  // The recorder stands in for the status port of m, while the video memory is still that of m, so
  // it copies what is really being drawn.
  platform::Pc pc{m.video, m.bios, recorder, m.keys, m.display, m.timer};
  ShowMainWindow(pc);

  // Fatal, because the loop indexes both lists with one counter.
  ASSERT_EQ(recorder.frames.size(), kMainFrames.size());
  for (std::size_t i = 0; i < kMainFrames.size(); ++i) {
    const WindowRect& r = kMainFrames[i];
    const auto& frame = recorder.frames[i];
    auto ch = [&frame](int row, int col) { return frame[2 * ((row - 1) * 80 + (col - 1))]; };
    EXPECT_EQ(ch(r.top - 1, r.left - 1), 0xDA) << "frame " << i + 1;
    EXPECT_EQ(ch(r.bottom + 1, r.right + 1), 0xD9) << "frame " << i + 1;
    // The 24-character title needs an interior of 27: first true of frame 5.
    EXPECT_EQ(ch(r.top - 1, r.left), i >= 4 ? '[' : 0xC4) << "frame " << i + 1;
  }
}

TEST(ExplodeWindow, TitleIsShownOnlyWhenItLeavesABorderCharacterBeforeTheCorner) {
  struct Case {
    const char* name;
    std::string title;
    std::string top;
  };
  const std::string unbroken = Line('\xDA', '\xC4', '\xBF', 23);
  const Case cases[] = {
      {"18 characters fit", "ABCDEFGHIJKLMNOPQR", "\xDA[ABCDEFGHIJKLMNOPQR]\xC4\xBF"},
      {"19 characters are left out whole", "ABCDEFGHIJKLMNOPQRS", unbroken},
      {"empty title, no brackets", "", unbroken},
      {"length taken modulo 256", std::string(5, 'A') + std::string(256, 'B'),
       "\xDA[AAAAA]" + std::string(14, '\xC4') + "\xBF"},
      {"254 characters do not wrap into a fit", std::string(254, 'C'), unbroken},
      {"255 characters do not wrap into a fit", std::string(255, 'C'), unbroken},
  };
  for (const Case& c : cases) {
    MemoryPc m;
    // After the pc come left, top, right, bottom, title, style, effects, foreground, background
    // and page. Columns 10 to 30 give 21 interior cells, which 18 characters, two brackets and one
    // border character fill exactly. A title of 254 needs 257 cells, which would be 1 in 8 bits,
    // so that sum must not be cut to a byte although the length is.
    ExplodeWindow(m.pc(), 10, 5, 30, 6, c.title, 1, 0, 3, 0, 0);
    EXPECT_EQ(m.Text(4, 9, 23), c.top) << c.name;
    EXPECT_EQ(m.Text(5, 9, 23), Line('\xB3', ' ', '\xB3', 23)) << c.name;
  }
}

TEST(ExplodeWindow, BorderStylesAboveFourDrawAsFour) {
  struct Case {
    int style;
    std::string top, middle, bottom;
  };
  const std::string blank(6, ' ');
  const std::string four[] = {"\xD5\xCD\xCD\xCD\xCD\xB8", "\xB3    \xB3", "\xD4\xCD\xCD\xCD\xCD\xBE"};
  // The low 8 bits are taken before the limit of 4 applies: 258 draws as 2, where limiting first
  // would give 4.
  const Case cases[] = {
      {0, blank, blank, blank},
      {1, "\xDA\xC4\xC4\xC4\xC4\xBF", "\xB3    \xB3", "\xC0\xC4\xC4\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA    \xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"},
      {3, "\xD6\xC4\xC4\xC4\xC4\xB7", "\xBA    \xBA", "\xD3\xC4\xC4\xC4\xC4\xBD"},
      {4, four[0], four[1], four[2]},
      {5, four[0], four[1], four[2]},
      {7, four[0], four[1], four[2]},
      {256 + 2, "\xC9\xCD\xCD\xCD\xCD\xBB", "\xBA    \xBA", "\xC8\xCD\xCD\xCD\xCD\xBC"},
  };
  for (const Case& c : cases) {
    MemoryPc m;
    FillPage0(m, kMarker);
    ExplodeWindow(m.pc(), 10, 5, 13, 6, "", c.style, 0, 14, 1, 0);
    EXPECT_EQ(m.Text(4, 9, 6), c.top) << c.style;
    EXPECT_EQ(m.Text(5, 9, 6), c.middle) << c.style;
    EXPECT_EQ(m.Text(6, 9, 6), c.middle) << c.style;
    EXPECT_EQ(m.Text(7, 9, 6), c.bottom) << c.style;
    for (int row = 4; row <= 7; ++row) {
      for (int col = 9; col <= 14; ++col) EXPECT_EQ(m.At(row, col).attr, 0x1E) << c.style;
    }
  }
}

TEST(ExplodeWindow, StyleZeroIsAColouredRectangleThatStillShowsTheTitle) {
  MemoryPc m;
  ExplodeWindow(m.pc(), 10, 5, 30, 6, "AB", 0, 0, 14, 1, 0);
  EXPECT_EQ(m.Text(4, 9, 23), " [AB]" + std::string(18, ' '));
  EXPECT_EQ(m.Text(7, 9, 23), std::string(23, ' '));
  for (int col = 9; col <= 31; ++col) EXPECT_EQ(m.At(7, col).attr, 0x1E) << col;
}

TEST(ExplodeWindow, ShadowFallsTwoColumnsLeftAndOneRowDown) {
  MemoryPc m;
  FillPage0(m, kMarker);
  ExplodeWindow(m.pc(), 10, 5, 30, 10, "", 1, 2, 30, 9, 0);

  // The shadow is the outer rectangle of 23 x 8 cells moved left and down, seen where the window
  // does not cover it: columns 7 and 8 beside rows 5 to 11, and row 12 from column 7 to 29.
  const Cell shadow{' ', 0x0E};
  EXPECT_EQ(m.At(4, 9), (Cell{0xDA, 0x9E}));
  EXPECT_EQ(m.At(11, 31), (Cell{0xD9, 0x9E}));
  EXPECT_EQ(m.At(4, 7), kMarker);  // no shadow beside the top border
  EXPECT_EQ(m.At(4, 8), kMarker);
  for (int row = 5; row <= 11; ++row) {
    EXPECT_EQ(m.At(row, 6), kMarker) << row;
    EXPECT_EQ(m.At(row, 7), shadow) << row;
    EXPECT_EQ(m.At(row, 8), shadow) << row;
    EXPECT_EQ(m.At(row, 32), kMarker) << row;
  }
  for (int col = 7; col <= 29; ++col) EXPECT_EQ(m.At(12, col), shadow) << col;
  EXPECT_EQ(m.At(12, 30), kMarker);
  EXPECT_EQ(m.At(13, 7), kMarker);
}

TEST(ExplodeWindow, EffectsChooseExplosionAndShadowAndLeaveOnlyTheLastFrame) {
  auto draw = [](int effects) {
    auto m = std::make_unique<MemoryPc>();
    FillPage0(*m, kMarker);
    ExplodeWindow(m->pc(), 10, 5, 30, 10, "TITLE", 2, effects, 3, 1, 0);
    return m;
  };
  const auto plain = draw(0);
  const auto shadowed = draw(2);
  // The two reference pictures must differ at a shadow cell, or the comparisons below would prove
  // nothing.
  ASSERT_EQ(plain->At(5, 8), kMarker);
  ASSERT_EQ(shadowed->At(5, 8), (Cell{' ', 0x03}));

  struct Case {
    int effects;
    int frames;
    const MemoryPc* looks_like;
  };
  EXPECT_EQ(plain->status.frames, 1);
  EXPECT_EQ(shadowed->status.frames, 1);
  // The low 8 bits count: 1 explodes, 2 adds the shadow, 3 does both, and 4 looks like 2. The four
  // frames span columns 17 to 23, 14 to 26, 11 to 29 and 10 to 30.
  const Case cases[] = {
      {1, 4, plain.get()}, {3, 4, shadowed.get()}, {4, 1, shadowed.get()}, {256 + 1, 4, plain.get()}};
  for (const Case& c : cases) {
    const auto m = draw(c.effects);
    EXPECT_EQ(m->status.frames, c.frames) << c.effects;
    EXPECT_EQ(Bytes(*m), Bytes(*c.looks_like)) << c.effects;
  }
}

TEST(ExplodeWindow, AttributesFollowTheColourRule) {
  struct Case {
    int foreground, background;
    std::uint8_t window, shadow;
  };
  // A foreground's 16 becomes the top bit of the attribute, so 16 on 0 gives 0x80. The shadow
  // keeps the low four bits of the foreground on background 0: 30 is 16 + 14 and leaves 0x0E.
  // Larger values lose what is above 8 bits, so 260 on 514 is 4 on 2, or 0x24.
  const Case cases[] = {
      {30, 9, 0x9E, 0x0E},
      {3, 0, 0x03, 0x03},
      {16, 0, 0x80, 0x00},
      {15, 7, 0x7F, 0x0F},
      {256 + 4, 512 + 2, 0x24, 0x04},
  };
  for (const Case& c : cases) {
    MemoryPc m;
    ExplodeWindow(m.pc(), 10, 5, 12, 5, "", 1, 2, c.foreground, c.background, 0);
    EXPECT_EQ(m.At(4, 9).attr, c.window) << c.foreground << " on " << c.background;
    EXPECT_EQ(m.At(5, 10).attr, c.window) << c.foreground << " on " << c.background;
    EXPECT_EQ(m.At(5, 7).attr, c.shadow) << c.foreground << " on " << c.background;
  }
}

TEST(ExplodeWindow, ColourPagesAre4096BytesApartIn16BitArithmetic) {
  struct Case {
    int page;
    int lands_on;  // -1: beyond video memory, nothing stored
  };
  // Page 8 starts at 32768, just past the eight pages, so nothing is stored. Page 16 starts at
  // 65536, which is 0 in 16 bits and lands on page 0.
  const Case cases[] = {{1, 1}, {7, 7}, {8, -1}, {16, 0}, {256 + 3, 3}};
  for (const Case& c : cases) {
    MemoryPc m;
    const MemoryPc fresh;
    ExplodeWindow(m.pc(), 10, 5, 20, 6, "", 1, 0, 7, 1, c.page);
    for (int page = 0; page < 8; ++page) {
      const Cell expected = page == c.lands_on ? Cell{0xDA, 0x17} : Cell{' ', 0x07};
      EXPECT_EQ(PageCell(m, page, 4, 9), expected) << "page " << c.page << " on " << page;
    }
    if (c.lands_on < 0) {
      EXPECT_EQ(Bytes(m), Bytes(fresh)) << c.page;
    }
  }
}

TEST(ExplodeWindow, MonochromeDrawsOnItsOnlyPageWithoutRetraceWaits) {
  MemoryPc m(true);
  // Page 1 is asked for and ignored. The explosion still ends two frames, columns 12 to 18 and
  // then 10 to 20, without reading the status port.
  ExplodeWindow(m.pc(), 10, 5, 20, 6, "", 1, 1, 7, 0, 1);
  EXPECT_EQ(m.At(4, 9), (Cell{0xDA, 0x07}));
  EXPECT_EQ(m.At(7, 21), (Cell{0xD9, 0x07}));
  EXPECT_EQ(m.status.reads, 0);
  EXPECT_EQ(m.status.frames, 2);
}

TEST(ExplodeWindow, ReadsTheBiosDataAfreshOnEveryCall) {
  MemoryPc m;
  m.bios.WriteWord(BiosDataArea::kColumnsOffset, 40);
  ExplodeWindow(m.pc(), 2, 2, 5, 3, "", 1, 0, 7, 0, 0);
  EXPECT_EQ(PageCell(m, 0, 1, 1, 40).ch, 0xDA);
  EXPECT_EQ(PageCell(m, 0, 2, 1, 40).ch, 0xB3);
  EXPECT_EQ(PageCell(m, 0, 4, 6, 40).ch, 0xD9);
  EXPECT_EQ(m.status.retraces, 6 * 4);

  m.bios.WriteWord(BiosDataArea::kColumnsOffset, 80);
  m.bios.WriteByte(BiosDataArea::kEquipmentOffset, 0x31);  // now a monochrome adapter
  ExplodeWindow(m.pc(), 2, 10, 5, 11, "", 2, 0, 7, 0, 3);
  EXPECT_EQ(m.At(9, 1).ch, 0xC9);   // page 3 ignored
  EXPECT_EQ(m.At(12, 6).ch, 0xBC);  // 80 columns a row again
  // Still the 24 cells of the first window: the second one added no waits, so the adapter type was
  // read anew.
  EXPECT_EQ(m.status.retraces, 6 * 4);
}

TEST(ExplodeWindow, RunsBeyondVideoMemoryOrTheLineImagesAreClipped) {
  // Rows past the end of the 4 KiB monochrome memory are dropped.
  MemoryPc mono(true);
  ExplodeWindow(mono.pc(), 4, 20, 20, 40, "", 1, 2, 7, 0, 0);
  // The border would span rows 19 to 41, but 4096 bytes hold 25 rows of 160 bytes and 96 bytes
  // more, so the bottom border is not stored.
  EXPECT_EQ(mono.At(19, 3), (Cell{0xDA, 0x07}));
  EXPECT_EQ(mono.At(25, 3), (Cell{0xB3, 0x07}));
  EXPECT_EQ(mono.At(25, 1), (Cell{' ', 0x07}));

  // A line longer than a screen row keeps to its first 80 cells, title
  // included, and spills into nothing else.
  MemoryPc wide;
  wide.bios.WriteWord(BiosDataArea::kColumnsOffset, 132);
  // The border would take columns 1 to 101. The bracketed title fits that width and is therefore
  // drawn, then cut in mid-text at column 80.
  ExplodeWindow(wide.pc(), 2, 5, 100, 5, std::string(90, 'T'), 1, 0, 7, 0, 0);
  EXPECT_EQ(PageCell(wide, 0, 4, 1, 132).ch, 0xDA);
  EXPECT_EQ(PageCell(wide, 0, 4, 2, 132).ch, '[');
  EXPECT_EQ(PageCell(wide, 0, 4, 80, 132).ch, 'T');
  for (int col = 81; col <= 132; ++col) EXPECT_EQ(PageCell(wide, 0, 4, col, 132).ch, ' ') << col;
  EXPECT_EQ(PageCell(wide, 0, 5, 1, 132).ch, 0xB3);
  for (int col = 2; col <= 80; ++col) EXPECT_EQ(PageCell(wide, 0, 5, col, 132).ch, ' ') << col;
  EXPECT_EQ(PageCell(wide, 0, 6, 1, 132).ch, 0xC0);
  // There is no right corner here, since it belongs in column 101, past the cut.
  for (int col = 2; col <= 80; ++col) EXPECT_EQ(PageCell(wide, 0, 6, col, 132).ch, 0xC4) << col;
}

}  // namespace
}  // namespace mirvadex::window
