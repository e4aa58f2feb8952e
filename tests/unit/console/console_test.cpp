/*
 * Checks Console against an in-memory PC: the tests print, move and colour through the console,
 * then read the cells, cursor, bell count and key queue back from MemoryPc. The console keeps its
 * own row, column and attribute, and much of what is tested is how these and the screen change
 * together. A column of 81 means that a row has been filled and its line feed is still pending.
 * Rows 1 to 24 scroll, while row 25 stays in place.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/run_time_error.h"
#include "support/error_of.h"
#include "support/memory_pc.h"

namespace mirvadex::console {
namespace {

using platform::Cell;
using platform::Key;

class ConsoleTest : public ::testing::Test {
 protected:
  // Every row carries its own letter, so that scrolling shows which row went where.
  void MarkRows() {
    // Row 1 gets A, row 24 X and row 25 Y. The cells are written straight to video memory, so the
    // console's position and colour stay as they were.
    for (int row = 1; row <= platform::kScreenRows; ++row) {
      for (int col = 1; col <= platform::kScreenCols; ++col) {
        mem.video.Put(row, col, Cell{static_cast<std::uint8_t>('A' + row - 1), 0x1E});
      }
    }
  }
  std::string Row(char letter) const { return std::string(platform::kScreenCols, letter); }
  // The console may stand at column 81, but the display has no such column, so its cursor is
  // expected at 80 then.
  void ExpectPosition(int row, int col) const {
    EXPECT_EQ(console.state().row, row);
    EXPECT_EQ(console.state().col, col);
    EXPECT_EQ(mem.display.CursorRow(), row);
    EXPECT_EQ(mem.display.CursorCol(), std::min(col, 80));
  }

  // Must be declared before the console, whose initializer calls mem.pc().
  platform::MemoryPc mem;
  Console console{mem.pc()};
};

TEST(ConsoleStart, TakesTheCursorPositionAndHidesTheCursor) {
  // The fixture is not used here because the cell and cursor must be set before the Console is
  // constructed. The attribute must come out as 0x07, not as the 0x4F under the cursor.
  platform::MemoryPc mem;
  mem.video.Put(4, 9, Cell{'x', 0x4F});
  mem.display.SetCursorPosition(4, 9);
  Console console(mem.pc());
  EXPECT_EQ(console.state().row, 4);
  EXPECT_EQ(console.state().col, 9);
  EXPECT_EQ(console.state().attribute, 0x07);
  EXPECT_EQ(mem.display.cursor_shape(), platform::CursorShape::kHidden);
  EXPECT_EQ(mem.At(4, 9), (Cell{'x', 0x4F}));  // nothing cleared
}

TEST_F(ConsoleTest, ClearScreenBlanksAllCellsInTheCurrentAttribute) {
  MarkRows();
  console.SetColor(14, 1);
  console.Locate(12, 40);
  console.ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(mem.At(row, col), (Cell{' ', 0x1E})) << row << "," << col;
  }
  ExpectPosition(1, 1);
  EXPECT_EQ(console.state().foreground, 14);
}

TEST_F(ConsoleTest, SetColorAttributes) {
  struct Case {
    int fg, bg;
    int attribute;
  };
  // The low four bits of the foreground, the low three of the background times 16, and 128 for a
  // foreground of 16 or more make the attribute. So 20 on 1 is 4 + 16 + 128 = 148, and 3 on 12 is
  // 3 + 4 * 16 = 67.
  for (const Case c : {Case{11, 7, 123}, Case{15, 3, 63}, Case{20, 1, 148}, Case{3, 12, 67},
                       Case{31, 15, 255}, Case{7, 0, 7}}) {
    console.SetColor(c.fg, c.bg);
    EXPECT_EQ(console.state().attribute, c.attribute) << c.fg << " on " << c.bg;
  }
  console.SetColor(20, 1);
  console.PrintText("x");
  EXPECT_EQ(mem.At(1, 1), (Cell{'x', 148}));
}

TEST_F(ConsoleTest, ArgumentsOutOfRangeRaiseError5AndChangeNothing) {
  console.Locate(3, 7);
  console.SetColor(11, 3);
  // Takes any callable. Only a RunTimeError is caught, so another exception type leaves the helper
  // and fails the test.
  const auto expect_error5 = [](auto call) {
    try {
      call();
      ADD_FAILURE() << "no error raised";
    } catch (const platform::RunTimeError& e) {
      EXPECT_EQ(e.number(), platform::ErrorNumber::kIllegalFunctionCall);
    }
  };
  for (const auto& at : {std::pair{26, 1}, {0, 1}, {1, 81}, {1, 0}, {-1, -1}}) {
    expect_error5([&] { console.Locate(at.first, at.second); });
  }
  for (const auto& colours : {std::pair{32, 0}, {-1, 0}, {0, 16}, {0, -1}}) {
    expect_error5([&] { console.SetColor(colours.first, colours.second); });
  }
  ExpectPosition(3, 7);
  EXPECT_EQ(console.state().attribute, AttributeOf(11, 3));
  EXPECT_EQ(console.state().foreground, 11);
  EXPECT_EQ(console.state().background, 3);
  console.Locate(25, 80);
  ExpectPosition(25, 80);
}

TEST_F(ConsoleTest, StringRuleMovesAnItemThatDoesNotFitToTheNextRow) {
  console.Locate(17, 34);
  // 48 characters from column 34 would end at column 81, so the item moves whole and the rest of
  // row 17 stays blank. 47 end exactly at column 80.
  console.PrintText(std::string(48, 'x'));
  EXPECT_EQ(mem.Text(17), std::string(80, ' '));
  EXPECT_EQ(mem.Text(18), std::string(48, 'x') + std::string(32, ' '));
  ExpectPosition(18, 49);

  // One that just fits stays on its row.
  console.Locate(5, 34);
  console.PrintText(std::string(47, 'y'));
  EXPECT_EQ(mem.Text(5, 34, 47), std::string(47, 'y'));
  ExpectPosition(5, 81);
}

TEST_F(ConsoleTest, LongItemStartsAtColumnOneAndWraps) {
  console.Locate(3, 10);
  // 100 characters fit on no single row, so the item still moves to a fresh row first, then fills
  // it with 80 and leaves 20 for the next.
  console.PrintText(std::string(100, 'z'));
  EXPECT_EQ(mem.Text(3), std::string(80, ' '));
  EXPECT_EQ(mem.Text(4), std::string(80, 'z'));
  EXPECT_EQ(mem.Text(5, 1, 21), std::string(20, 'z') + " ");
  ExpectPosition(5, 21);
}

TEST_F(ConsoleTest, EmptyItemAtColumn81DoesNotMove) {
  console.Locate(2, 80);
  console.PrintText("q");
  console.PrintText("");
  ExpectPosition(2, 81);
  console.PrintText("r");  // the pending line feed happens now
  EXPECT_EQ(mem.At(3, 1).ch, 'r');
  ExpectPosition(3, 2);
}

TEST_F(ConsoleTest, FillingRow25DoesNotScroll) {
  MarkRows();
  console.Locate(25, 1);
  console.PrintText(std::string(80, '.'));
  EXPECT_EQ(mem.Text(25), std::string(80, '.'));
  EXPECT_EQ(mem.Text(24), Row('X'));
  EXPECT_EQ(mem.Text(1), Row('A'));
  ExpectPosition(25, 81);
}

TEST_F(ConsoleTest, LineFeedAfterColumn80MovesDownOneRowOnly) {
  console.Locate(2, 80);
  // The x leaves the console at column 81; the line feed of PrintLine must use up the pending one
  // rather than add a second, which would end on row 4.
  console.PrintLine("x");
  EXPECT_EQ(mem.At(2, 80).ch, 'x');
  ExpectPosition(3, 1);
}

TEST_F(ConsoleTest, PrintLineOnRow24Or25ScrollsRows1To24Only) {
  for (const int start_row : {24, 25}) {
    SCOPED_TRACE(start_row);
    MarkRows();
    console.SetColor(2, 4);
    console.Locate(start_row, 1);
    console.PrintLine("hello");
    // After one scroll each row shows the letter of the row below it. Row 23 is checked apart
    // because it depends on the start: from row 24 the printed text moves up into it, while from
    // row 25 the text stays put and row 23 gets the old row 24. Both end on row 24, blanked in the
    // current colour.
    for (int row = 1; row <= 22; ++row) ASSERT_EQ(mem.Text(row), Row(static_cast<char>('A' + row))) << row;
    if (start_row == 24) {
      EXPECT_EQ(mem.Text(23, 1, 6), "helloX");
      EXPECT_EQ(mem.Text(25), Row('Y'));
    } else {
      EXPECT_EQ(mem.Text(23), Row('X'));
      EXPECT_EQ(mem.Text(25, 1, 6), "helloY");
    }
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(mem.At(24, col), (Cell{' ', AttributeOf(2, 4)}));
    ExpectPosition(24, 1);
  }
}

TEST_F(ConsoleTest, PrintLineOfANumber) {
  struct Case {
    long number;
    std::string text;
  };
  for (const Case& c : {Case{53, " 53 "}, Case{0, " 0 "}, Case{-7, "-7 "}, Case{255, " 255 "}}) {
    console.Locate(9, 1);
    console.PrintLine(c.number);
    EXPECT_EQ(mem.Text(9, 1, static_cast<int>(c.text.size())), c.text);
    ExpectPosition(10, 1);
  }
  // The trailing blank counts in the string rule.
  console.Locate(9, 78);
  // " 53 " is 4 characters and would end at column 81, so it moves down; without the trailing
  // blank it would fit in columns 78 to 80.
  console.PrintLine(53L);
  EXPECT_EQ(mem.Text(9, 78, 3), "   ");
  EXPECT_EQ(mem.Text(10, 1, 4), " 53 ");
}

TEST_F(ConsoleTest, PrintLineOfEmptyTextOnlyFeedsTheLine) {
  console.Locate(6, 30);
  console.PrintLine();
  ExpectPosition(7, 1);
  EXPECT_EQ(mem.Text(6), std::string(80, ' '));
}

TEST_F(ConsoleTest, ControlCodesAreDrawnAsGlyphs) {
  console.PrintText(std::string{'\x07', '\x09', '\x0A', '\x0D', '\x1C', '\x1F', '\xDB'});
  EXPECT_EQ(mem.Text(1, 1, 7), (std::string{'\x07', '\x09', '\x0A', '\x0D', '\x1C', '\x1F', '\xDB'}));
  ExpectPosition(1, 8);
  EXPECT_EQ(mem.display.bells, 0);
}

TEST_F(ConsoleTest, WaitKeyTakesOneKeyAndSkipsCtrlBreak) {
  mem.keys.Push(Key::Break());
  mem.keys.Push(Key::Break());
  mem.keys.Push(Key::Char(3));  // Ctrl-C is an ordinary key here
  mem.keys.Push(Key::Char('n'));
  // Passes over both breaks and takes the Ctrl-C, which leaves the n for the next call.
  console.WaitKey();
  EXPECT_EQ(mem.keys.size(), 1u);  // type-ahead stays
  console.WaitKey();
  EXPECT_EQ(mem.keys.size(), 0u);
  EXPECT_THROW(console.WaitKey(), platform::KeysExhausted);
  EXPECT_EQ(mem.Text(1), std::string(80, ' '));
  EXPECT_EQ(mem.display.cursor_shape(), platform::CursorShape::kHidden);
}

TEST_F(ConsoleTest, BeepRingsTheBellAndDrawsNothing) {
  console.Locate(4, 4);
  console.Beep();
  EXPECT_EQ(mem.display.bells, 1);
  ExpectPosition(4, 4);
  EXPECT_EQ(mem.Text(4), std::string(80, ' '));
}

}  // namespace
}  // namespace mirvadex::console
