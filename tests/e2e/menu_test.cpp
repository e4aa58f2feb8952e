// The menu question and the layer prompts.
#include <gtest/gtest.h>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

class Menu : public MirvadexTest {};

// Both silent and beeping answers go through one session, so the bell count at the end covers all
// of them together.
TEST_F(Menu, EmptyAnswerAsksAgainQuietlyAndAWrongLetterBeepsAndBlanks) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Enter();
  s().Type("qwerty");
  // Waiting for the echo makes sure the field holds six letters first, so the check for blanks
  // after the bell cannot pass on a field that was never filled.
  ASSERT_TRUE(s().WaitForText(3, kMenuAnswerCol, "qwerty"));
  s().Enter();
  ASSERT_TRUE(s().WaitForBells(1));
  // Columns 33-78 blanked, then the question written again over 4-36.
  ASSERT_TRUE(s().WaitForText(3, 4, std::string(kMenuPrompt) + "? " + Repeat(' ', 42) + "\xB3"));
  ASSERT_TRUE(s().WaitForCursor(3, kMenuAnswerCol));
  s().Enter();
  s().Type("t");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(5, 4, kThawText));
  // Read after both empty answers and the final choice, so a beep from any of these would make it
  // more than 1.
  EXPECT_EQ(s().bells(), 1) << "Enter alone must not beep";
  EXPECT_EQ(s().Text(4, 2, 77), Repeat(' ', 77)) << "nothing is written below the question";
}

// An answer and the text that shows which branch it took, with the cell where that text starts.
struct ChoiceCase {
  const char* answer;
  int row;
  int col;
  std::string_view shows;
};

class MenuChoice : public MirvadexTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(MenuChoice, TakesTheFirstLetterUpperCased) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type(GetParam().answer);
  s().Enter();
  ASSERT_TRUE(s().WaitForText(GetParam().row, GetParam().col, GetParam().shows));
  EXPECT_EQ(s().bells(), 0);
}

// The answers cover both letter cases, leading blanks and trailing text: "   t" counts as T and
// "exit now" as E.
INSTANTIATE_TEST_SUITE_P(
    Answers, MenuChoice,
    ::testing::Values(ChoiceCase{"thaw", 5, 4, kThawText}, ChoiceCase{"Thaw", 5, 4, kThawText},
                      ChoiceCase{"   t", 5, 4, kThawText}, ChoiceCase{"freeze", 5, 4, kFreezeText},
                      ChoiceCase{"F", 5, 4, kFreezeText}, ChoiceCase{"h", 2, 2, "Help Screen For Mirvadex "},
                      ChoiceCase{"exit now", 1, 1, "DUDU"}));

TEST_F(Menu, CommaIsRefusedWithRedoBelowAndTheLayerPromptWritesOverIt) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type("f,t");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(5, 1, "Redo from start"));
  ASSERT_TRUE(s().WaitForText(6, 1, std::string(kMenuPrompt) + "? "));
  // The question now starts in column 1, not 4: its 31 characters and "? " fill columns 1 to 33,
  // so the answer starts in 34.
  ASSERT_TRUE(s().WaitForCursor(6, 34));
  EXPECT_EQ(s().Text(4, 1, 3), "\xB3  ") << "the row in between keeps what it showed";
  EXPECT_EQ(s().Text(3, kMenuAnswerCol, 3), "f,t");
  s().Type("f");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(5, 4, kFreezeText));
  ASSERT_TRUE(s().WaitForCursor(6, 4));
  // The freeze text starts in column 4, so the first three letters of "Redo from start" survive in
  // columns 1 to 3.
  EXPECT_EQ(s().Text(5, 1, 3), "Red") << "rows below the question are not cleared";
  EXPECT_EQ(s().bells(), 0);
}

struct LayerCase {
  const char* choice;
  std::string_view text;
};

class LayerPrompt : public MirvadexTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerPrompt, EmptyListShowsStarInColumn49) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type(GetParam().choice);
  s().Enter();
  ASSERT_TRUE(s().WaitForText(5, 4, GetParam().text));
  ASSERT_TRUE(s().WaitForCursor(6, 4));
  EXPECT_TRUE(s().cursor_visible());
  s().Enter();
  ASSERT_TRUE(AtDirectoryPrompt());
  // The 46 cells are columns 4 to 49. The freeze text has 44 characters and gets 1 blank, the thaw
  // text 42 and gets 3, so the star lands in column 49 for both.
  EXPECT_EQ(s().Text(5, 4, 46),
            std::string(GetParam().text) + Repeat(' ', 45 - static_cast<int>(GetParam().text.size())) + "*");
  for (int col : {4, 49}) {
    EXPECT_EQ(s().At(5, col).fg, AnsiIndex(3));
    EXPECT_EQ(s().At(5, col).bg, AnsiIndex(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LayerPrompt,
                         ::testing::Values(LayerCase{"f", kFreezeText}, LayerCase{"t", kThawText}));

TEST_F(Menu, TypedLayerListGoesToTheScriptExactlyAsTyped) {
  LayOutProjects({"PLAN1.DWG"});
  Start();
  ASSERT_TRUE(RunDefaultJob("t", "  WALLS,\"DOORS\", "));
  // The list is 17 characters long including its last blank; the 18th cell shows that nothing was
  // added after it.
  EXPECT_EQ(s().Text(6, 4, 18), "  WALLS,\"DOORS\",  ");
  // The star appears for an empty list, so its cell must stay blank here.
  EXPECT_EQ(s().At(5, 49).ch, ' ');
  EXPECT_EQ(s().PressUntilExit("x"), 0);
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "T", "  WALLS,\"DOORS\", ", EndForm::kEnd));
}

}  // namespace
}  // namespace mirvadex::e2e
