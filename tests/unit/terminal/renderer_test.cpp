/*
 * Checks the bytes Renderer returns to bring the terminal from what it shows to what video memory
 * holds. The fixture renders a blank screen first, so later calls return just the difference:
 * moves, attribute changes, glyphs, cursor state and bells. Many expectations are exact strings,
 * because sending as little as possible is part of what is tested. Derived fixtures repeat the
 * setup with monochrome, 24-bit colour or ASCII options, and the colour, style and character
 * conversions are checked against tables.
 */
#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cp437.h"

namespace mirvadex::platform::terminal {
namespace {

// Private mode 2026 brackets a synchronized update: a terminal that knows it shows everything in
// between at once.
constexpr std::string_view kBegin = "\x1b[?2026h";
constexpr std::string_view kEnd = "\x1b[?2026l";

// What the terminal receives for an update: short ones go out bare.
std::string Wrapped(std::string_view body) {
  // The threshold is measured without the brackets, and a body of exactly that length still goes
  // out bare.
  if (body.size() <= Renderer::kSyncThreshold) return std::string(body);
  return std::string(kBegin) + std::string(body) + std::string(kEnd);
}

// A renderer that has already brought the terminal up to a blank screen.
class RendererTest : public ::testing::Test {
 protected:
  // The output of this first render is dropped; it makes the renderer's picture of the terminal
  // match the blank video memory, so later calls return differences.
  explicit RendererTest(RenderOptions options = {}) : video(options.monochrome), renderer(options) {
    renderer.Render(video, cursor);
  }
  std::string Render(int bells = 0) { return renderer.Render(video, cursor, bells); }

  VideoMemory video;
  // Hidden until a test changes it, so expected strings need no move back to the cursor.
  CursorState cursor;
  Renderer renderer;
};

TEST(RendererFirstFlush, DrawsEveryCellInPlaceWithoutClearing) {
  VideoMemory video;
  Renderer renderer(false);
  const std::string out = renderer.Render(video, CursorState{});
  ASSERT_TRUE(out.starts_with(kBegin));
  ASSERT_TRUE(out.ends_with(kEnd));
  // 80 x 25 blanks. A shape sequence such as \x1b[4 q would add a space to the count, but a hidden
  // cursor sends none.
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 2000);
  EXPECT_TRUE(out.starts_with(std::string(kBegin) + "\x1b[H\x1b[0;37;40m"));
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?1049"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
}

TEST_F(RendererTest, NothingChangedWritesNothing) {
  EXPECT_EQ(Render(), "");
  video.Put(3, 3, video.At(3, 3));  // a store of the same cell
  EXPECT_EQ(Render(), "");
}

TEST_F(RendererTest, OneChangedCellIsOneMoveAndOneGlyph) {
  video.Put(10, 20, Cell{'X', 0x07});
  EXPECT_EQ(Render(), Wrapped("\x1b[10;20HX"));
}

TEST_F(RendererTest, AnEchoAtTheCursorIsTheGlyphAloneAndABigUpdateIsWrapped) {
  cursor = CursorState{5, 10, CursorShape::kUnderline};
  Render();
  video.Put(5, 10, Cell{'f', 0x07});
  // Writing f at column 10 leaves the terminal's own cursor at column 11, exactly where it
  // belongs, so no move follows.
  cursor.col = 11;
  EXPECT_EQ(Render(), "f");
  for (int col = 1; col <= 40; ++col) video.Put(12, col, Cell{'#', 0x07});
  const std::string out = Render();
  EXPECT_TRUE(out.starts_with(kBegin));
  EXPECT_TRUE(out.ends_with(kEnd));
}

TEST_F(RendererTest, ChoosesTheCheapestWayToTheNextChange) {
  video.Put(10, 20, Cell{'A', 0x07});
  video.Put(10, 21, Cell{'B', 0x07});  // follows: no move
  video.Put(10, 23, Cell{'C', 0x07});  // one unchanged blank between: rewritten
  video.Put(10, 32, Cell{'D', 0x07});  // further on the row: relative move
  video.Put(11, 1, Cell{'E', 0x07});   // start of the next row
  video.Put(20, 50, Cell{'F', 0x07});  // elsewhere: absolute move
  // After B the cursor is at column 22, where one blank is shorter than a move. After C it is at
  // 24, so reaching 32 takes 8 steps, which \x1b[8C does in 4 bytes instead of 8 blanks.
  EXPECT_EQ(Render(), Wrapped("\x1b[10;20HAB C\x1b[8CD\r\nE\x1b[20;50HF"));
}

TEST_F(RendererTest, AfterColumn80OnlyAnAbsoluteMoveIsTrusted) {
  video.Put(5, 80, Cell{'X', 0x07});
  video.Put(6, 1, Cell{'Y', 0x07});
  // A glyph in the last column can leave the terminal's cursor waiting to wrap, so \r\n is not
  // used although the change is at the start of the next row. \x1b[6H leaves out column 1, the
  // default.
  EXPECT_EQ(Render(), Wrapped("\x1b[5;80HX\x1b[6HY"));
}

TEST_F(RendererTest, ChangesOnlyTheAttributesThatDiffer) {
  video.Put(1, 1, Cell{'a', 0x1E});  // yellow on blue
  video.Put(1, 2, Cell{'b', 0x9E});  // the same, blinking
  video.Put(1, 3, Cell{'c', 0x1E});
  video.Put(1, 4, Cell{'d', 0x07});
  // 0x1E has foreground 14 and background 1, sent as 93 and 44. Setting bit 7 then costs just the
  // blink code 5, and clearing it 25, with the colours left alone.
  EXPECT_EQ(Render(), Wrapped("\x1b[H\x1b[93;44ma\x1b[5mb\x1b[25mc\x1b[37;40md"));
}

TEST(RendererStyle, ColoursSwapBlueAndRedAndUseBrightCodes) {
  // The PC has blue in bit 0 and red in bit 2, ANSI the reverse: colour 1 becomes 34 and colour 4
  // becomes 31. From 8 on, the bright codes start at 90.
  constexpr int kFg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(ColourCode(colour, false, ColourDepth::kAnsi16), std::to_string(kFg[colour])) << colour;
    if (colour < 8) {
      EXPECT_EQ(ColourCode(colour, true, ColourDepth::kAnsi16), std::to_string(kFg[colour] + 10)) << colour;
    }
  }
  // 0xCF is 1 100 1111 in bits: blink, background 4, foreground 15. The foreground colour carries
  // the brightness, so bold stays off.
  const Style blinking = StyleOf(0xCF, false);  // bright white on red, blinking
  EXPECT_EQ(blinking.fg, 15);
  EXPECT_EQ(blinking.bg, 4);
  EXPECT_TRUE(blinking.blink);
  EXPECT_FALSE(blinking.bold);
}

// The PC's own palette, not the theme's, where the terminal can show it.
TEST(RendererStyle, PcColoursAs24BitOrTheNearest256Entries) {
  constexpr std::uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  // xterm's cube levels are 0, 95, 135, 175, 215, 255; its greys 8 + 10 n.
  constexpr int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(PcRgb(colour), kVga[colour]);
    EXPECT_EQ(Nearest256(colour), k256[colour]);
    EXPECT_EQ(ColourCode(colour, true, ColourDepth::kIndexed256), "48;5;" + std::to_string(k256[colour]));
  }
  EXPECT_EQ(ColourCode(3, false, ColourDepth::kDirect), "38;2;0;170;170");
  EXPECT_EQ(ColourCode(6, true, ColourDepth::kDirect), "48;2;170;85;0");  // brown, not dark yellow
}

TEST(RendererStyle, MonochromeShowsWhatAnMdaShows) {
  struct Expect {
    std::uint8_t attr;
    bool underline, reverse, bold, blink, invisible;
  };
  // With bits 3 and 7 masked off, 0x70 gives reverse and 0x01 underline: 0xF8 is reverse with bold
  // and blink, while 0x71 is neither. 0x00 and 0x88 are invisible, and 0x88 loses its bold and
  // blink as well.
  constexpr Expect kCases[] = {
      {0x07, false, false, false, false, false}, {0x01, true, false, false, false, false},
      {0x09, true, false, true, false, false},   {0x70, false, true, false, false, false},
      {0xF8, false, true, true, true, false},    {0x00, false, false, false, false, true},
      {0x88, false, false, false, false, true},  {0x0F, false, false, true, false, false},
      {0x87, false, false, false, true, false},  {0x17, false, false, false, false, false},
      {0x71, false, false, false, false, false}, {0x1E, false, false, true, false, false},
  };
  for (const Expect& e : kCases) {
    const Style s = StyleOf(e.attr, true);
    SCOPED_TRACE(int{e.attr});
    EXPECT_EQ(s.fg, -1);
    EXPECT_EQ(s.bg, -1);
    EXPECT_EQ(s.underline, e.underline);
    EXPECT_EQ(s.reverse, e.reverse);
    EXPECT_EQ(s.bold, e.bold);
    EXPECT_EQ(s.blink, e.blink);
    EXPECT_EQ(s.invisible, e.invisible);
  }
}

class MonoRendererTest : public RendererTest {
 protected:
  MonoRendererTest() : RendererTest(RenderOptions{.monochrome = true}) {}
};

TEST_F(MonoRendererTest, SendsNoColoursAndBlanksInvisibleCells) {
  video.Put(2, 1, Cell{'U', 0x01});
  video.Put(2, 2, Cell{'R', 0x70});
  video.Put(2, 3, Cell{'I', 0x00});
  video.Put(2, 4, Cell{'N', 0x07});
  EXPECT_EQ(Render(), Wrapped("\x1b[2H\x1b[4mU\x1b[0;7mR\x1b[0m N"));
}

TEST_F(RendererTest, EveryCodePageGlyphReachesTheTerminal) {
  for (int code = 0; code < 256; ++code) {
    // 64 codes to a row in rows 1 to 4: code 201 goes to row 4, column 10.
    video.Put(1 + code / 64, 1 + code % 64, Cell{static_cast<std::uint8_t>(code), 0x07});
  }
  const std::string out = Render();
  for (int row = 0; row < 4; ++row) {
    std::string expected;
    for (int code = row * 64; code < row * 64 + 64; ++code) {
      expected += Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    }
    // Code 32 equals the blank already there, but a gap of one cell is rewritten, so its row still
    // comes out as one unbroken run.
    EXPECT_NE(out.find(expected), std::string::npos) << "row " << row;
  }
  EXPECT_NE(out.find("\xe2\x98\xba"), std::string::npos);  // code 1
  EXPECT_NE(out.find("\xe2\x95\x94"), std::string::npos);  // code 201
}

TEST_F(RendererTest, CursorShapeAndPositionAreSentOnlyWhenTheyChange) {
  cursor = CursorState{5, 10, CursorShape::kUnderline};
  EXPECT_EQ(Render(), Wrapped("\x1b[4 q\x1b[5;10H\x1b[?25h"));
  EXPECT_EQ(Render(), "");
  cursor.col = 11;
  EXPECT_EQ(Render(), Wrapped("\x1b[C"));
  cursor.shape = CursorShape::kBlock;
  EXPECT_EQ(Render(), Wrapped("\x1b[2 q"));
  // A cell written moves the terminal's cursor, which goes back afterwards.
  video.Put(5, 11, Cell{'Z', 0x07});
  // Z leaves the cursor at column 12, and one backspace takes it back to 11.
  EXPECT_EQ(Render(), Wrapped("Z\b"));
  cursor.shape = CursorShape::kHidden;
  EXPECT_EQ(Render(), Wrapped("\x1b[?25l"));
  EXPECT_EQ(Render(), "");
}

TEST_F(RendererTest, BellsGoOutEvenWithoutChanges) { EXPECT_EQ(Render(2), Wrapped("\a\a")); }

TEST_F(RendererTest, InvalidateRedrawsEverythingAndResendsTheCursor) {
  renderer.Invalidate();
  const std::string out = Render();
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 2000);
  EXPECT_TRUE(out.starts_with(std::string(kBegin) + "\x1b[H\x1b[0;37;40m"));
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
}

TEST_F(RendererTest, AnEraseComesFirstInTheTerminalsDefaultColours) {
  renderer.Invalidate(true);
  const std::string out = Render();
  // The reset comes before the erase because erasing may fill with the current background. It has
  // already cleared the attributes, so the colours follow as 37;40 without another 0.
  EXPECT_TRUE(out.starts_with(std::string(kBegin) + "\x1b[0m\x1b[2J\x1b[H\x1b[37;40m")) << out.substr(0, 30);
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 2000);
  renderer.Invalidate();
  EXPECT_EQ(Render().find("\x1b[2J"), std::string::npos);  // once only
}

class DirectRendererTest : public RendererTest {
 protected:
  DirectRendererTest()
      : RendererTest(RenderOptions{.colours = ColourDepth::kDirect, .cursor_colour = true}) {}
};

TEST_F(DirectRendererTest, TypingAtAPromptStaysShortIn24BitColour) {
  // A prompt in 3 on 0, the cursor after it: the colours and the cursor's
  // colour are sent once, then each typed character is its glyph alone.
  for (int col = 1; col <= 10; ++col) video.Put(3, col, Cell{'?', 0x03});
  // The rest of the row gets the same attribute, so the cursor keeps its colour as it moves along.
  for (int col = 11; col <= 80; ++col) video.Put(3, col, Cell{' ', 0x03});
  cursor = CursorState{3, 11, CursorShape::kUnderline};
  const std::string first = Render();
  EXPECT_NE(first.find("\x1b[38;2;0;170;170m"), std::string::npos) << first;
  EXPECT_NE(first.find("\x1b]12;#00aaaa\x1b\\"), std::string::npos);
  for (int col = 11; col <= 20; ++col) {
    video.Put(3, col, Cell{'a', 0x03});
    cursor.col = col + 1;
    const std::string echo = Render();
    EXPECT_LE(echo.size(), 16u) << col;
    EXPECT_EQ(echo, "a");
  }
  // Onto a cell of another colour: the cursor takes that colour.
  video.Put(3, 21, Cell{' ', 0x1E});
  const std::string other = Render();
  EXPECT_NE(other.find("\x1b]12;#ffff55\x1b\\"), std::string::npos) << other;
  EXPECT_NE(other.find("\x1b[38;2;255;255;85;48;2;0;0;170m"), std::string::npos) << other;
}

class AsciiRendererTest : public RendererTest {
 protected:
  AsciiRendererTest() : RendererTest(RenderOptions{.glyphs = GlyphSet::kAscii}) {}
};

TEST_F(AsciiRendererTest, NoByteAbove127AndLinesInTheDecSet) {
  renderer.Invalidate();
  for (int code = 0; code < 256; ++code) {
    video.Put(1 + code / 64, 1 + code % 64, Cell{static_cast<std::uint8_t>(code), 0x07});
  }
  const std::string out = Render();
  // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
  // pass.
  for (const char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "byte in " << out;
  // A window frame: the double lines drawn as DEC lines, a lower case letter
  // with ASCII again; blanks and capitals are the same in both sets.
  for (int col = 1; col <= 80; ++col) video.Put(10, col, Cell{' ', 0x07});
  const std::uint8_t frame[] = {0xC9, 0xCD, 0xCD, ' ', 'a', 'B', ' ', 0xCD, 0xBB};
  for (int i = 0; i < 9; ++i) video.Put(10, 1 + i, Cell{frame[i], 0x07});
  const std::string line = Render();
  // The blank after the line pieces stays in the DEC set, the switch back comes only at the a, and
  // the next 0xCD switches again: three switches for nine cells.
  EXPECT_NE(line.find("\x1b(0lqq \x1b(BaB \x1b(0qk"), std::string::npos) << line;
  // Accents and symbols as their nearest ASCII.
  EXPECT_EQ(Cp437ToAscii(0x82), 'e');
  EXPECT_EQ(Cp437ToAscii(0x8F), 'A');
  EXPECT_EQ(Cp437ToAscii(0xDB), '#');
  EXPECT_EQ(Cp437ToAscii(0xE1), 'B');
  EXPECT_EQ(Cp437ToAscii(0x1A), '>');
  for (int code = 0; code < 256; ++code) {
    const char c = Cp437ToAscii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c <= 126) << code;
    if (code >= 32 && code <= 126) {
      EXPECT_EQ(c, code);
    }
  }
}

TEST_F(RendererTest, ShowsOnlyTheVisiblePage) {
  // The word has attribute 07 in its high byte and the letter A in its low byte. It lands just
  // past the visible page, so nothing differs.
  video.Store(VideoMemory::kPageBytes, 0x0741);  // page 1
  EXPECT_EQ(Render(), "");
}

}  // namespace
}  // namespace mirvadex::platform::terminal
