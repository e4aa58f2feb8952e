// The help page against the page as the user sees it, cell by cell.
#include <gtest/gtest.h>

#include <string>

#include "dialogue_fixture.h"

namespace mirvadex::dialogue::testing {
namespace {

const std::string V = "\xB3";  // the frame's vertical line

std::string Line(const std::string& piece, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += piece;
  return line;
}

// The count must not be negative: the cast would turn it into an enormous length.
std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// Every row of the finished page, overlaps resolved.
const std::string kPage[25] = {
    "\xDA" + Line("\xC4", 25) + "\xC2" + Line("\xC4", 52) + "\xBF",
    V + "Help Screen For Mirvadex " + V + Blanks(5) + "An AutoCad Utility Program By Quillendorff" +
        Blanks(5) + V,
    "\xC3" + Line("\xC4", 25) + "\xC1" + Line("\xC4", 52) + "\xB4",
    V + "1. Select <F>reeze or <T>haw by pressing F or T then the Return Key." + Blanks(10) + V,
    V + "   Pressing E exits the program, and H bring you to this screen." + Blanks(14) + V,
    V + "2. Enter name of layer(s) to act on. Press return to act on ALL layers with   " + V,
    V + "   the exception of the current layer, or enter layer names like this:        " + V,
    V + "   LAYER1NAME,LAYER2NAME,LAYER3NAME,LAYER4NAME" + Blanks(32) + V,
    V + "   Do not add a comma after the last layername. The layernames are the names  " + V,
    V + "   unique to your own application, and must exist on the drawings you act on. " + V,
    V + "3. You are prompted for a directory name to capture. Pressing Return selects  " + V,
    V + "   the default, or you may type a PathSpec of your own." + Blanks(23) + V,
    V + "4. You are prompted for a FileSpec. Pressing Return selects ALL drawings, or  " + V,
    V + "   you can enter a filespec like this: FL*.DWG - this would select all        " + V,
    V + "   drawings that begin with FL." + Blanks(47) + V,
    V + "5. This option allows you to exit the drawing using END,No BAK or Clean." + Blanks(6) + V,
    V + Blanks(78) + V,
    V + "6. Lastly, you are prompted for an output Script filename. Here you can enter " + V,
    V + "   any legitimate DOS filename, as long as it has an extension of  .SCR       " + V,
    V + Blanks(78) + V,
    V + "\xD6" + Line("\xC4", 76) + "\xB7" + V,
    V + "\xBA" + "This concludes the Help Section, Please press any key to exit to Main Screen\xBA" + V,
    V + "\xD3" + Line("\xC4", 76) + "\xBD" + V,
    "\xC0" + Line("\xC4", 78) + "\xD9",
    Blanks(80),
};

// The background is in the high four bits and the foreground in the low four, so 11 on 7 is 7 * 16
// + 11 = 123, or 0x7B.
constexpr std::uint8_t kBody = 0x7B;     // 11 on 7
constexpr std::uint8_t kHeader = 0x3F;   // 15 on 3
constexpr std::uint8_t kNumber = 0x7F;   // 15 on 7
constexpr std::uint8_t kExample = 0x7E;  // 14 on 7

class HelpScreenTest : public DialogueTest {
 protected:
  // The page as it stands while it waits for its key.
  void ShowPage() {
    // 3 on 0 is none of the colours expected on the page, so a cell that kept the caller's colour
    // would fail the spot checks.
    program.console().SetColor(3, 0);
    // With no key queued, the wait at the end of the page throws and the finished page stays on
    // the screen. A queued key would let HelpScreen go on and blank it.
    EXPECT_THROW(program.HelpScreen(), platform::KeysExhausted);
  }
};

TEST_F(HelpScreenTest, EveryRowIsThePage) {
  ShowPage();
  for (int row = 1; row <= 25; ++row) {
    // Tests the expected table before the screen: each row has to add up to 80 cells, as the
    // second does with 1 + 25 + 1 + 5 + 42 + 5 + 1. Rows count from 1 and the array from 0.
    ASSERT_EQ(kPage[row - 1].size(), 80u) << "expected row " << row;
    EXPECT_EQ(Text(row), kPage[row - 1]) << "row " << row;
  }
  // Row 25 filled to column 80 leaves the cursor past its end, unscrolled.
  EXPECT_EQ(program.console().state().row, 25);
  EXPECT_EQ(program.console().state().col, 81);
}

TEST_F(HelpScreenTest, EveryRunHasItsColours) {
  ShowPage();
  struct Spot {
    int row, col;
    std::uint8_t attr;
  };
  // The spots lie mostly on both sides of a change of colour, where a run that is one cell too
  // long or too short shows. In row 4 the number's colour covers columns 2 to 4, the text starts
  // in 5, <F> takes 12 to 14 in the example colour, and 15 is text again. Row 25 is outside the
  // frame and is expected in 7 on 0.
  const Spot spots[] = {
      {1, 1, kBody},      {1, 80, kBody},     {2, 1, kBody},      {2, 2, kHeader},    {2, 26, kHeader},
      {2, 27, kBody},     {2, 28, kHeader},   {2, 79, kHeader},   {2, 80, kBody},     {4, 2, kNumber},
      {4, 4, kNumber},    {4, 5, kBody},      {4, 12, kExample},  {4, 14, kExample},  {4, 15, kBody},
      {4, 43, kExample},  {4, 49, kExample},  {4, 50, kBody},     {5, 14, kExample},  {5, 39, kExample},
      {6, 62, kExample},  {6, 66, kBody},     {8, 4, kBody},      {8, 5, kExample},   {8, 79, kExample},
      {11, 2, kNumber},   {13, 65, kExample}, {14, 41, kExample}, {14, 48, kExample}, {14, 49, kBody},
      {16, 76, kBody},    {17, 26, kBody},    {17, 27, kExample}, {17, 79, kExample}, {17, 80, kBody},
      {18, 2, kNumber},   {19, 2, kBody},     {19, 3, kNumber},   {19, 4, kNumber},   {19, 5, kBody},
      {19, 69, kExample}, {19, 79, kExample}, {20, 40, kBody},    {21, 1, kBody},     {21, 2, kNumber},
      {21, 79, kNumber},  {22, 2, kNumber},   {22, 78, kNumber},  {22, 79, kHeader},  {22, 80, kBody},
      {23, 79, kNumber},  {24, 40, kBody},    {25, 1, 0x07},      {25, 80, 0x07},
  };
  for (const Spot& s : spots) EXPECT_EQ(Attr(s.row, s.col), s.attr) << s.row << "," << s.col;
}

TEST_F(HelpScreenTest, AKeyLeavesTheScreenBlankIn7On0) {
  // 14 on 3 differs from the 7 on 0 expected afterwards, so the blank screen cannot owe its colour
  // to the caller.
  program.console().SetColor(14, 3);
  keys.Type("x");
  program.HelpScreen();
  // One key, and no more, closes the page.
  EXPECT_EQ(keys.size(), 0u);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // ASSERT stops at the first wrong cell; a screen left standing would otherwise report up to
      // 25 * 80 = 2000 failures.
      ASSERT_EQ(m.At(row, col), (platform::Cell{' ', 0x07})) << row << "," << col;
    }
  }
  EXPECT_EQ(program.console().state().row, 1);
  EXPECT_EQ(program.console().state().col, 1);
}

// The first visit ends with its key and a blanked screen. The second has no key and stops with its
// page standing, so all 25 rows must have been drawn again.
TEST_F(HelpScreenTest, ASecondVisitDrawsThePageAnew) {
  keys.Type("x");
  program.HelpScreen();
  EXPECT_THROW(program.HelpScreen(), platform::KeysExhausted);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(Text(row), kPage[row - 1]) << "row " << row;
}

}  // namespace
}  // namespace mirvadex::dialogue::testing
