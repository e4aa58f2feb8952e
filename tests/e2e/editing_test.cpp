// Typing and editing an answer on a real terminal: the editing keys as a
// terminal sends them, the length limit, type-ahead, the cursor and a break.
#include <gtest/gtest.h>
#include <vterm.h>

#include <span>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

struct EditStep {
  std::string_view keys;
  std::string_view shows;  // row 6 from column 4, trailing blanks included
  int cursor_col;
  int shape;
};

constexpr int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;
constexpr int kBlock = VTERM_PROP_CURSORSHAPE_BLOCK;

class Editing : public MirvadexTest {
 protected:
  // At the freeze layer prompt, where the whole line is kept as typed.
  ::testing::AssertionResult AtLayerPrompt() {
    auto menu = AtMenu();
    if (!menu) return menu;
    s().Type("f");
    s().Enter();
    return s().WaitForCursor(6, 4);
  }

  // Sends each step's keys and waits for its answer, cursor and shape.
  void RunEditSteps(std::span<const EditStep> steps);
};

void Editing::RunEditSteps(std::span<const EditStep> steps) {
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << "after keys \"" << Printable(step.keys) << "\"");
    s().Send(step.keys);
    ASSERT_TRUE(s().WaitUntil(
        [&] {
          return s().Text(6, 4, static_cast<int>(step.shows.size())) == step.shows && s().cursor_row() == 6 &&
                 s().cursor_col() == step.cursor_col && s().cursor_shape() == step.shape;
        },
        "the answer \"" + std::string(step.shows) + "\""));
    EXPECT_TRUE(s().cursor_visible());
  }
}

TEST_F(Editing, EditingKeysChangeTheAnswerOnScreen) {
  const EditStep steps[] = {
      {"ABCDE", "ABCDE ", 9, kUnderline},
      {"\x1b[D\x1b[D", "ABCDE ", 7, kUnderline},  // Left twice
      {"x", "ABCxE ", 8, kUnderline},             // overwrites
      {keys::kHome, "ABCxE ", 4, kUnderline},
      {keys::kDelete, "BCxE  ", 4, kUnderline},  // the freed cell is blanked
      {keys::kEnd, "BCxE ", 8, kUnderline},
      {keys::kBackspace, "BCx  ", 7, kUnderline},
      {keys::kRight, "BCx  ", 8, kUnderline},  // at the end it adds a blank
      {keys::kInsert, "BCx  ", 8, kBlock},
      {keys::kHome, "BCx  ", 4, kUnderline},  // a movement ends insert mode
      {keys::kInsert, "BCx  ", 4, kBlock},
      {"12", "12BCx  ", 6, kBlock},              // inserted
      {keys::kBackspace, "1BCx   ", 5, kBlock},  // Backspace and Del keep insert mode
      {keys::kDelete, "1Cx    ", 5, kBlock},
      {keys::kEsc, "       ", 4, kUnderline},  // erases all and ends insert mode
      {"QR", "QR     ", 6, kUnderline},
      {keys::kHome, "QR     ", 4, kUnderline},
      {keys::kBackspace, "R      ", 4, kUnderline},  // at position 0: the first character goes
      {keys::kLeft, "R      ", 4, kUnderline},       // nothing before position 0
  };
  Start();
  ASSERT_TRUE(AtLayerPrompt());
  ASSERT_NO_FATAL_FAILURE(RunEditSteps(steps));
  s().Type("L1");
  s().Enter();
  ASSERT_TRUE(AtDirectoryPrompt());
  EXPECT_EQ(s().cursor_shape(), kUnderline) << "a new answer starts in overwrite mode";
  EXPECT_EQ(s().bells(), 0);
}

TEST_F(Editing, WordMovesTabErasingAndTheBeepKeys) {
  const EditStep steps[] = {
      {"ab cd", "ab cd ", 9, kUnderline},
      {keys::kCtrlLeft, "ab cd ", 7, kUnderline},  // to the start of the word before
      {keys::kCtrlLeft, "ab cd ", 4, kUnderline},
      {keys::kCtrlRight, "ab cd ", 7, kUnderline},  // past the word and the blank after it
      {keys::kCtrlEnd, "ab    ", 7, kUnderline},    // erases to the end
      {"\t", "ab      ", 12, kUnderline},           // blanks to the next multiple of 8
      {"x", "ab      x ", 13, kUnderline},
      {keys::kF1, "ab      x ", 13, kUnderline},  // ignored, without a beep
  };
  Start();
  ASSERT_TRUE(AtLayerPrompt());
  ASSERT_NO_FATAL_FAILURE(RunEditSteps(steps));
  EXPECT_EQ(s().bells(), 0);
  s().Send(keys::kUp);  // a key the editor has no use for beeps
  ASSERT_TRUE(s().WaitForBells(1));
  EXPECT_EQ(s().Text(6, 4, 10), "ab      x ");
}

TEST_F(Editing, TheAnswerHoldsAtMost255Characters) {
  LayOutProjects({"PLAN1.DWG"});
  Start();
  ASSERT_TRUE(AtLayerPrompt());
  std::string answer;
  for (int i = 0; i < 255; ++i) answer += static_cast<char>('A' + i % 26);
  // From row 6, column 4: 77 + 80 + 80 characters, then 18 on row 9. With
  // the last character in column 80 the cursor waits at the next row's start.
  s().Type(answer.substr(0, 77));
  ASSERT_TRUE(s().WaitForCursor(7, 1));
  EXPECT_EQ(s().At(6, 80).ch, answer[76]);
  s().Type(answer.substr(77));
  ASSERT_TRUE(s().WaitForCursor(9, 19));
  EXPECT_EQ(s().Text(9, 1, 18), answer.substr(237));
  EXPECT_EQ(s().bells(), 0);
  s().Type("z");
  ASSERT_TRUE(s().WaitForBells(1));
  s().Send(keys::kLeft);
  ASSERT_TRUE(s().WaitForCursor(9, 18));
  EXPECT_EQ(s().Text(9, 18, 2), answer.substr(254) + " ") << "the refused character is not shown";
  s().Enter();
  ASSERT_TRUE(AtDirectoryPrompt());
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "F", answer, EndForm::kEnd));
}

TEST_F(Editing, PastedBurstIsTakenInGroupsAndStopsBelow256) {
  LayOutProjects({"PLAN1.DWG"});
  Start();
  ASSERT_TRUE(AtLayerPrompt());
  std::string paste;
  for (int i = 0; i < 300; ++i) paste += static_cast<char>('a' + i % 26);
  s().Send(paste);
  ASSERT_TRUE(s().WaitForBells(1));
  s().Enter();
  ASSERT_TRUE(AtDirectoryPrompt());
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));

  const auto script = drive.ReadFile("ACAD/LAYERS.SCR");
  ASSERT_TRUE(script);
  const std::string layers = LayerLine(*script);
  const int refused = 300 - static_cast<int>(layers.size());
  RecordProperty("kept", static_cast<int>(layers.size()));
  RecordProperty("bells", s().bells());
  EXPECT_LE(layers.size(), 255u);
  // Groups hold at most 16 characters, so the first refused group starts at
  // position 240 or later: everything before it was taken as pasted.
  ASSERT_GE(layers.size(), 240u);
  EXPECT_EQ(layers.substr(0, 240), paste.substr(0, 240));
  // Whole groups are refused with one beep each, not key by key.
  EXPECT_LT(s().bells(), refused) << "the refused characters beeped one by one";
}

TEST_F(Editing, CursorShownOnlyWhileAnAnswerIsTyped) {
  Start();
  ASSERT_TRUE(AtMenu());
  EXPECT_TRUE(s().cursor_visible());
  EXPECT_EQ(s().cursor_shape(), kUnderline);
  s().Type("h");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(24, 1, "\xC0"));
  ASSERT_TRUE(s().WaitUntil([&] { return !s().cursor_visible(); }, "the cursor hidden on the help page"));
}

TEST_F(Editing, BreakAtAPromptEndsTheProgram) {
  Start();
  ASSERT_TRUE(AtMenu());
  s().Type("ab");
  ASSERT_TRUE(s().WaitForCursor(3, 39));
  s().Send(keys::kHome);
  ASSERT_TRUE(s().WaitForCursor(3, kMenuAnswerCol));
  s().Send(keys::kCtrlC);
  // "*Break*" after the answer's text, not at the editing position.
  ASSERT_TRUE(s().WaitForText(3, 39, "*Break*"));
  ASSERT_TRUE(s().WaitForText(4, 1, "Hit any key to return to system"));
  EXPECT_EQ(s().Text(3, kMenuAnswerCol, 2), "ab");
  EXPECT_EQ(s().PressUntilExit("x"), 0);
  EXPECT_EQ(s().Text(4, 32, 2), "  ") << "the key is not shown";
  EXPECT_EQ(s().cursor_row(), 5);
  ExpectTerminalRestored();
  EXPECT_TRUE(drive.Listing().empty());
}

TEST_F(Editing, BreakAtTheLayerPromptAfterTypeAhead) {
  Start();
  ASSERT_TRUE(AtLayerPrompt());
  // The break comes in the same burst as the text before it.
  s().Send(std::string("WALLS") + std::string(keys::kCtrlC));
  ASSERT_TRUE(s().WaitForText(6, 9, "*Break*"));
  ASSERT_TRUE(s().WaitForText(7, 1, "Hit any key to return to system"));
  EXPECT_EQ(s().PressUntilExit("q"), 0);
  EXPECT_EQ(s().Text(6, 4, 12), "WALLS*Break*");
  ExpectTerminalRestored();
}

}  // namespace
}  // namespace mirvadex::e2e
