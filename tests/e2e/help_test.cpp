// The help page and the way back from it to the menu.
#include <gtest/gtest.h>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

// One run of same-coloured characters, starting at a 1-based row and column, with its text in
// CP437. The colours pass through AnsiIndex before they are compared: {4, 12, "<F>", 14, 7}
// expects columns 12 to 14 of row 4 to read back as ANSI 11 on 7.
struct Spot {
  int row;
  int col;
  std::string text;
  int fg;  // PC colours
  int bg;
};

// Cells of every colour of the page, its header, row 17 and the closing box.
const std::vector<Spot> kSpots = {
    {1, 1, "\xDA\xC4", 11, 7},
    {1, 27, "\xC2", 11, 7},
    {1, 80, "\xBF", 11, 7},
    {2, 1, "\xB3", 11, 7},
    {2, 2, "Help Screen For Mirvadex ", 15, 3},
    {2, 27, "\xB3", 11, 7},
    {2, 28, "     An AutoCad Utility Program By Quillendorff     ", 15, 3},
    {2, 80, "\xB3", 11, 7},
    {3, 1, "\xC3", 11, 7},
    {3, 27, "\xC1", 11, 7},
    {3, 80, "\xB4", 11, 7},
    {4, 2, "1. ", 15, 7},
    {4, 5, "Select ", 11, 7},
    {4, 12, "<F>", 14, 7},
    {4, 15, "reeze or ", 11, 7},
    {4, 24, "<T>", 14, 7},
    {4, 43, "F ", 14, 7},
    {4, 48, "T ", 14, 7},
    {4, 50, "then the Return Key.          ", 11, 7},
    {5, 1, "\xB3   Pressing ", 11, 7},
    {5, 14, "E ", 14, 7},
    {5, 39, "H ", 14, 7},
    {6, 62, "ALL ", 14, 7},
    {6, 66, "layers with   \xB3", 11, 7},
    {8, 5, "LAYER1NAME,LAYER2NAME,LAYER3NAME,LAYER4NAME", 14, 7},
    {14, 41, "FL*.DWG ", 14, 7},
    {16, 2, "5. ", 15, 7},
    {16, 5, "This option allows you to exit the drawing using END,No BAK or Clean." + Repeat(' ', 6) + "\xB3",
     11, 7},
    {17, 1, "\xB3" + Repeat(' ', 25), 11, 7},
    {17, 27, Repeat(' ', 53), 14, 7},
    {17, 80, "\xB3", 11, 7},
    {18, 2, "6. ", 15, 7},
    {19, 3, "  ", 15, 7},
    {19, 69, ".SCR       ", 14, 7},
    {19, 80, "\xB3", 11, 7},
    {21, 2, "\xD6\xC4", 15, 7},
    {21, 78, "\xC4\xB7", 15, 7},
    {22, 2, "\xBA", 15, 7},
    {22, 3, "This concludes the Help Section, Please press any key to exit to Main Screen", 15, 7},
    {22, 79, "\xBA", 15, 3},
    {22, 80, "\xB3", 11, 7},
    {23, 2, "\xD3", 15, 7},
    {23, 79, "\xBD", 15, 7},
    {24, 1, "\xC0\xC4", 11, 7},
    {24, 80, "\xD9", 11, 7},
    {25, 1, Repeat(' ', 80), 7, 0},
};

// Checks the screen as last read and does not wait, so the caller must first have waited for the
// page to appear. A mismatch doesn't stop the checks that follow.
void ExpectHelpPage(const Session& s) {
  for (const Spot& spot : kSpots) {
    EXPECT_EQ(s.Text(spot.row, spot.col, static_cast<int>(spot.text.size())), spot.text)
        << "row " << spot.row << ", column " << spot.col;
    for (int i = 0; i < static_cast<int>(spot.text.size()); ++i) {
      const ScreenCell cell = s.At(spot.row, spot.col + i);
      // A blank shows no foreground, so a terminal may be sent any for it.
      const bool fg_wrong = cell.ch != ' ' && cell.fg != AnsiIndex(spot.fg);
      // The background counts for blanks too; it is all that shows of an empty stretch such as
      // columns 27 to 79 of row 17.
      if (fg_wrong || cell.bg != AnsiIndex(spot.bg)) {
        ADD_FAILURE() << "row " << spot.row << ", column " << spot.col + i << ": " << cell.fg << " on "
                      << cell.bg << ", expected PC " << spot.fg << " on " << spot.bg;
        // One report per spot is enough: a wrong colour usually runs through the whole text. The
        // next spot is still checked.
        break;
      }
    }
  }
  // The side borders between row 3, whose ends are the junctions 0xC3 and 0xB4, and row 24, which
  // holds the corners.
  for (int row = 4; row <= 23; ++row) {
    EXPECT_EQ(s.At(row, 1).ch, 0xB3) << "row " << row;
    EXPECT_EQ(s.At(row, 80).ch, 0xB3) << "row " << row;
  }
  EXPECT_TRUE(s.RowBlank(20, 2, 79));
  EXPECT_EQ(s.Text(24, 2, 78), Repeat('\xC4', 78));
}

class Help : public MirvadexTest {};

TEST_F(Help, PageCellsAndColours) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type("h");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(25, 1, " "));
  // The menu's window ends at row 21, so a corner at row 24 can only come from the help page.
  ASSERT_TRUE(s().WaitForText(24, 80, "\xD9"));
  ExpectHelpPage(s());
  EXPECT_FALSE(s().cursor_visible());
  EXPECT_EQ(s().bells(), 0);
}

TEST_F(Help, KeyReturnsToAFreshMenuAnyNumberOfTimes) {
  LayOutProjects({"PLAN1.DWG"});
  Start();
  // Any key closes the page, an extended one too, and none reaches the menu.
  const std::string_view closing_keys[] = {"x", keys::kUp, keys::kEnter};
  // Each visit closes the page with its own key, so the bound must equal the size of closing_keys.
  for (int visit = 1; visit <= 3; ++visit) {
    SCOPED_TRACE(::testing::Message() << "visit " << visit);
    ASSERT_TRUE(AtMenu());
    s().Type("H");
    s().Enter();
    ASSERT_TRUE(s().WaitForText(24, 80, "\xD9"));
    ASSERT_TRUE(s().WaitForText(22, 79, "\xBA"));
    EXPECT_EQ(s().At(22, 79).bg, AnsiIndex(3));
    // On the second visit this is three bytes, ESC [ A; any left unread would turn up at the menu
    // prompt.
    s().Send(closing_keys[visit - 1]);
    // The window is drawn anew over a screen cleared in 7 on 0.
    ASSERT_TRUE(s().WaitForText(21, 1, "\xC0" + Repeat('\xC4', 77) + "\xD9"));
    ASSERT_TRUE(AtMenu());
    EXPECT_EQ(s().At(3, kMenuAnswerCol).ch, ' ') << "the key that closed the page reached the menu";
    EXPECT_TRUE(s().RowBlank(25));
    EXPECT_EQ(s().At(25, 1).bg, AnsiIndex(0));
    // The help page is one column wider than the menu window and had its border here, so a blank
    // shows that the old page was cleared.
    EXPECT_EQ(s().At(2, 80).ch, ' ');
    EXPECT_EQ(s().At(1, 1).fg, AnsiIndex(3));
    EXPECT_EQ(s().At(1, 1).bg, AnsiIndex(0));
  }
  // The session's bell count is never reset, so one check covers all three visits.
  EXPECT_EQ(s().bells(), 0) << "an arrow key reached the menu prompt";
  // And the run goes on from the freeze choice as after a first menu.
  ASSERT_TRUE(RunDefaultJob("f", "WALLS"));
  s().Type("x");
  EXPECT_EQ(s().WaitForExit(), 0);
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "F", "WALLS", EndForm::kEnd));
}

}  // namespace
}  // namespace mirvadex::e2e
