// The main window as it stands once drawn, how the screen is left, and the
// terminal put back after every kind of end.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

constexpr std::string_view kTitle = "[Mirvadex By Quillendorff]";

// The frame in 3 on 0 over rows 1-21, columns 1-79, its interior blank except
// the menu question on row 3; column 80 and rows 22-25 still as the opening
// clear left them.
void ExpectMainWindow(const Session& s) {
  const int cyan = AnsiIndex(3);
  const int black = AnsiIndex(0);
  const std::string top = "\xDA" + std::string(kTitle) + Repeat('\xC4', 51) + "\xBF";
  const std::string middle = "\xB3" + Repeat(' ', 77) + "\xB3";
  const std::string bottom = "\xC0" + Repeat('\xC4', 77) + "\xD9";
  EXPECT_EQ(s.Text(1, 1, 79), top);
  for (int row = 2; row <= 20; ++row) {
    if (row != 3) {
      EXPECT_EQ(s.Text(row, 1, 79), middle) << "row " << row;
    }
  }
  EXPECT_EQ(s.Text(3, 1, 3), "\xB3  ");
  EXPECT_EQ(s.Text(3, 4, 33), std::string(kMenuPrompt) + "? ");
  EXPECT_EQ(s.Text(3, 37, 43), Repeat(' ', 42) + "\xB3");
  EXPECT_EQ(s.Text(21, 1, 79), bottom);
  for (int row = 1; row <= 21; ++row) {
    for (int col = 1; col <= 79; ++col) {
      const ScreenCell cell = s.At(row, col);
      // A blank shows no foreground, so a terminal may be sent any for it.
      if ((cell.ch != ' ' && cell.fg != cyan) || cell.bg != black || cell.blink) {
        ADD_FAILURE() << "row " << row << ", column " << col << ": colours " << cell.fg << " on " << cell.bg
                      << (cell.blink ? " blinking" : "");
        return;
      }
    }
  }
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.At(row, 80).ch, ' ') << "column 80, row " << row;
  for (int row = 22; row <= 25; ++row) {
    EXPECT_TRUE(s.RowBlank(row)) << "row " << row;
    EXPECT_EQ(s.At(row, 40).bg, black) << "row " << row;
  }
}

class MainWindow : public MirvadexTest {};

TEST_F(MainWindow, FinalCellsAndColours) {
  Start();
  ASSERT_TRUE(AtMenu());
  ASSERT_TRUE(s().WaitForText(21, 1, "\xC0"));
  ExpectMainWindow(s());
  EXPECT_TRUE(s().cursor_visible());
  EXPECT_EQ(s().bells(), 0);
}

TEST_F(MainWindow, PacedExplosionEndsTheSame) {
  LaunchOptions options = Options();
  options.pacing = true;
  Start(options);
  const auto slow = std::chrono::seconds(60);
  ASSERT_TRUE(s().WaitForText(3, 4, std::string(kMenuPrompt) + "? ", slow));
  ASSERT_TRUE(s().WaitForCursor(3, kMenuAnswerCol, slow));
  ExpectMainWindow(s());
}

// Outside a UTF-8 locale the UTF-8 bytes of the frame would be C1 controls
// (0x90 begins a DCS that swallows text): the lines come from the DEC set.
TEST_F(MainWindow, NonUtf8LocaleGetsTheSameCellsInSevenBits) {
  LaunchOptions options = Options();
  options.env["LANG"] = "C";
  Start(options);
  ASSERT_TRUE(AtMenu());
  ASSERT_TRUE(s().WaitForText(21, 1, "\xC0"));
  ExpectMainWindow(s());
  s().Type("h");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(24, 1, "\xC0"));
  s().Signal(SIGTERM);
  EXPECT_EQ(s().WaitForExit(), 128 + SIGTERM);
  ExpectTerminalRestored();
  const std::string& out = s().received();
  const auto high =
      std::find_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  EXPECT_EQ(high, out.end()) << "a byte of 0x80 or above at " << (high - out.begin());
  const auto to_lines = out.rfind("\x1b(0");
  ASSERT_NE(to_lines, std::string::npos) << "the frame's lines did not come from the DEC set";
  EXPECT_NE(out.find("\x1b(B", to_lines), std::string::npos) << "left in the line-drawing set";
}

TEST_F(MainWindow, MonochromeShowsTheSameCellsWithoutColours) {
  LaunchOptions options = Options();
  options.no_color = true;
  Start(options);
  ASSERT_TRUE(AtMenu());
  ASSERT_TRUE(s().WaitForText(21, 1, "\xC0" + Repeat('\xC4', 77) + "\xD9"));
  EXPECT_EQ(s().Text(1, 1, 27), "\xDA" + std::string(kTitle));
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const ScreenCell cell = s().At(row, col);
      if (cell.fg != kDefaultColour || cell.bg != kDefaultColour) {
        ADD_FAILURE() << "a colour at row " << row << ", column " << col << ": " << cell.fg << " on "
                      << cell.bg;
        return;
      }
    }
  }
  // Light cyan shows bright on a monochrome display, cyan plain.
  EXPECT_FALSE(s().At(1, 1).bold);
  s().Type("f");
  s().Enter();
  ASSERT_TRUE(s().WaitForCursor(6, 4));
  s().Enter();
  ASSERT_TRUE(AtDirectoryPrompt());
  ASSERT_TRUE(AnswerDirectoryAndPattern("", "x"));
  ASSERT_TRUE(s().WaitForText(9, 4, "Filespec MUST"));
  EXPECT_TRUE(s().At(9, 4).bold);
  EXPECT_FALSE(s().At(8, 4).bold);
  EXPECT_FALSE(s().At(9, 4).reverse || s().At(9, 4).underline || s().At(8, 4).reverse ||
               s().At(8, 4).underline);
}

TEST_F(MainWindow, ExitLeavesDuduOnAClearedScreenAndWritesNothing) {
  drive.WriteFile("README.TXT", "x");
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type("e");
  s().Enter();
  EXPECT_EQ(s().WaitForExit(), 0);
  EXPECT_EQ(s().Text(1, 1, 5), "DUDU ");
  EXPECT_EQ(s().At(1, 1).fg, AnsiIndex(3));
  for (int row = 2; row <= 25; ++row) EXPECT_TRUE(s().RowBlank(row)) << "row " << row;
  // Below "DUDU" the terminal's own colours (wine's console paints its own).
  EXPECT_EQ(s().At(1, 79).bg, AnsiIndex(0));
  for (int row : {2, 21, 25}) {
    EXPECT_EQ(s().At(row, 79).bg, UnderWine() ? AnsiIndex(0) : kDefaultColour) << "row " << row;
  }
  EXPECT_EQ(s().cursor_row(), 2);
  EXPECT_EQ(s().cursor_col(), 1);
  EXPECT_EQ(drive.Listing(), std::vector<std::string>{"README.TXT"});
  ExpectTerminalRestored();
}

TEST_F(MainWindow, TerminationSignalRestoresTheTerminal) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type("h");
  s().Enter();
  // The help page waits with the cursor hidden.
  ASSERT_TRUE(s().WaitForText(24, 1, "\xC0"));
  ASSERT_TRUE(s().WaitUntil([&] { return !s().cursor_visible(); }, "the cursor hidden"));
  s().Signal(SIGTERM);
  EXPECT_EQ(s().WaitForExit(), 128 + SIGTERM);
  ExpectTerminalRestored();
}

}  // namespace
}  // namespace mirvadex::e2e
