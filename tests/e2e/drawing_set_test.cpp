// The drawing-set prompts: defaults, the pattern and script-name checks, the
// directory test and the end option.
#include <gtest/gtest.h>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

// Drives the drawing-set prompts through a running program and checks both what the screen shows
// and what lands on the scratch drive. The tests answer in the order the program asks: layers,
// directory, pattern, end option, script name. They wait for a cursor position or a text before
// typing on, because the program draws in its own time. SetUp lays out one drawing, plan1.dwg, so
// a script made from the default directory names PLAN1 unless a test adds more. The parameterised
// classes below build on the same layout.
class DrawingSet : public MirvadexTest {
 protected:
  void SetUp() override { LayOutProjects({"plan1.dwg"}); }

  // Both checks are non-fatal and name the cell, so a caller that loops over cells reports each
  // wrong one.
  void ExpectDialogueColours(int row, int col) {
    EXPECT_EQ(s().At(row, col).fg, AnsiIndex(3)) << "row " << row << ", column " << col;
    EXPECT_EQ(s().At(row, col).bg, AnsiIndex(0)) << "row " << row << ", column " << col;
  }
};

TEST_F(DrawingSet, EveryDefaultIsConfirmed) {
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AtEndPrompt());
  EXPECT_EQ(s().Text(7, 55, 16), kDefaultSelected);
  EXPECT_EQ(s().Text(8, 4, 29), std::string(kPatternPrompt) + "? ");
  EXPECT_EQ(s().Text(8, 55, 16), kDefaultSelected);
  EXPECT_EQ(s().Text(9, 4, 39), std::string(kEndPrompt) + "? ");
  // The end option has no default: Enter alone only asks again, so a letter must be typed here.
  s().Type("n");
  s().Enter();
  ASSERT_TRUE(AtScriptPrompt());
  EXPECT_EQ(s().Text(9, 55, 16), "Delete BAK Files");
  EXPECT_EQ(s().Text(12, 4, 48), std::string(kScriptPrompt) + "? ");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(12, 55, kDefaultSelected));
  // Column 4 is where each prompt starts and column 55 where its confirmation starts. The colours
  // are checked only once the last confirmation is up, so that all eight cells are filled.
  for (const auto& [row, col] :
       {std::pair{7, 4}, {7, 55}, {8, 4}, {8, 55}, {9, 4}, {9, 55}, {12, 4}, {12, 55}}) {
    ExpectDialogueColours(row, col);
  }
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  // The script is read only after the completion message. The empty layer answer shows up in it as
  // "*", and "f" as "F".
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "F", "*", EndForm::kNone));
}

TEST_F(DrawingSet, PatternWithoutDwgIsExplainedAndAskedAgain) {
  Start();
  ASSERT_TRUE(ChooseLayers("t", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", "*.dxf"));
  const std::string warning = "Filespec MUST have an extension of <.DWG>, press any key to continue";
  ASSERT_TRUE(s().WaitForText(9, 4, warning));
  EXPECT_EQ(s().At(9, 4).fg, AnsiIndex(11));
  EXPECT_EQ(s().At(9, 4).bg, AnsiIndex(0));
  // The refused pattern stays visible while the warning is up; it is blanked only after the key
  // press.
  EXPECT_EQ(s().Text(8, kPatternAnswerCol, 5), "*.dxf");
  s().Type("k");
  // The key only dismisses the warning. Had "k" been taken as the start of a new answer, the
  // cursor would stand one column further on.
  ASSERT_TRUE(s().WaitForCursor(8, kPatternAnswerCol));
  // Row 9 is also the row of the end option, so the warning must be gone before that prompt is
  // drawn.
  EXPECT_TRUE(s().RowBlank(9, 4, 78));
  EXPECT_TRUE(s().RowBlank(8, 32, 77)) << "the answer is blanked before it is asked again";
  EXPECT_EQ(s().Text(8, 4, 29), std::string(kPatternPrompt) + "? ");
  ExpectDialogueColours(8, 4);
  // A pattern with .DWG anywhere in it is taken, once upper-cased.
  s().Type("pl*.dwgx");
  s().Enter();
  // "pl*.dwgx" becomes "PL*.DWGX", which contains ".DWG", so the end prompt follows. The test
  // stops here, before any listing, so it says nothing about which files match.
  ASSERT_TRUE(AtEndPrompt());
}

// A switch the listing reader would not follow never reaches the listing;
// /S, with or without a blank before it, takes in the folders below.
TEST_F(DrawingSet, OnlyTheSlashSSwitchIsTaken) {
  LayOutProjects({"PLAN1.DWG"});
  drive.WriteFile("ACAD/PROJECTS/Job1/plan2.dwg", "drawing");
  Start();
  ASSERT_TRUE(ChooseLayers("t", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", "*.dwg /w"));
  ASSERT_TRUE(s().WaitForText(9, 4, "The only switch allowed is </S>, press any key to continue"));
  EXPECT_EQ(s().At(9, 4).fg, AnsiIndex(11));
  s().Type("k");
  ASSERT_TRUE(s().WaitForCursor(8, kPatternAnswerCol));
  EXPECT_TRUE(s().RowBlank(9, 4, 78));
  s().Type("*.dwg/s");
  s().Enter();
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  // Job1/plan2.dwg on the host becomes JOB1\PLAN2: upper-cased, relative to the drawing directory
  // and without its extension.
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("c:\\acad\\projects\\", {"PLAN1", "JOB1\\PLAN2"}, "T", "*", EndForm::kEnd));
}

TEST_F(DrawingSet, ScriptNameWithoutScrIsExplainedAndAskedAgain) {
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOption("e"));
  s().Type("c:\\acad\\out.txt");
  s().Enter();
  const std::string warning = "You must have a file extension of <.SCR>, press any key to continue";
  ASSERT_TRUE(s().WaitForText(13, 4, warning));
  EXPECT_EQ(s().At(13, 4).fg, AnsiIndex(11));
  s().Type("k");
  ASSERT_TRUE(s().WaitForCursor(12, kScriptAnswerCol));
  EXPECT_TRUE(s().RowBlank(13, 4, 77));
  EXPECT_TRUE(s().RowBlank(12, kScriptAnswerCol, 78));
  EXPECT_EQ(s().Text(12, 4, 48), std::string(kScriptPrompt) + "? ");
  s().Type("c:\\acad\\run1.scr");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  // The width is exact: 26 columns for the text up to the blank after the arrow, plus 16 for
  // C:\ACAD\RUN1.SCR, make 42. The name was typed in lower case and is shown, and passed to the
  // batch file, in upper case.
  EXPECT_EQ(s().Text(15, 4, 42), "Output written to file -> C:\\ACAD\\RUN1.SCR");
  EXPECT_TRUE(drive.ReadFile("ACAD/RUN1.SCR"));
  EXPECT_EQ(drive.ReadFile("DUDU.BAT"), ExpectedBatch("C:\\ACAD\\RUN1.SCR"));
}

class MissingDirectory : public DrawingSet, public ::testing::WithParamInterface<const char*> {};

// A directory without a drive and root is tried, and one that cannot be
// entered brings the directory message; the layer choice is kept.
TEST_P(MissingDirectory, ShowsTheMessageAndAsksForTheDirectoryAgain) {
  // With this folder in place, "c:drawings" fails because of the form it was typed in and not
  // because the folder is missing.
  drive.MakeDir("DRAWINGS");
  Start();
  ASSERT_TRUE(ChooseLayers("t", "DOORS"));
  ASSERT_TRUE(AnswerDirectoryAndPattern(GetParam(), ""));
  ASSERT_TRUE(s().WaitForText(10, 4, kNoDirectory));
  ASSERT_TRUE(s().WaitForText(11, 4, kPressAnyKey));
  // Forty columns from column 4 end at column 43, so the blank check that follows begins at 44,
  // right behind the prompt.
  EXPECT_EQ(s().Text(7, 4, 40), std::string(kDirPrompt).substr(0, 40));
  EXPECT_TRUE(s().RowBlank(7, 44, 76)) << "the typed directory goes at once";
  // The directory is tried only after the pattern has been answered, so the pattern's confirmation
  // is already on row 8 when the message appears.
  EXPECT_EQ(s().Text(8, 55, 16), kDefaultSelected);
  s().Type("k");
  ASSERT_TRUE(AtDirectoryPrompt());
  EXPECT_TRUE(s().RowBlank(10, 4, 48));
  EXPECT_TRUE(s().RowBlank(11, 4, 48));
  EXPECT_EQ(s().Text(3, kMenuAnswerCol, 1), "t") << "the menu is not shown again";
  EXPECT_EQ(s().Text(8, 55, 16), kDefaultSelected) << "the earlier pass stays until written over";
  // The second pass with the default directory runs the job with the layer
  // choice of the first.
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "T", "DOORS", EndForm::kEnd));
}

// "c:drawings" and "c:" name existing places but gain a "\" before the drive
// letter, which no directory change accepts.
INSTANTIATE_TEST_SUITE_P(Directories, MissingDirectory,
                         ::testing::Values("nosuch", "acad\\nosuch", "c:drawings", "c:", "d:drawings"));

TEST_F(DrawingSet, TestedDirectoryIsUpperCasedAndGetsItsBackslashes) {
  // A second drawing that "pl*.dwg" must leave out; the script expected below names PLAN1 alone.
  drive.WriteFile("ACAD/PROJECTS/OTHER.DWG");
  Start();
  ASSERT_TRUE(ChooseLayers("f", "*"));
  ASSERT_TRUE(AnswerDirectoryAndPattern("acad\\projects", "pl*.dwg"));
  ASSERT_TRUE(AtEndPrompt());
  EXPECT_EQ(s().Text(7, kDirAnswerCol, 14), "acad\\projects ") << "shown as typed";
  EXPECT_TRUE(s().RowBlank(7, 61, 78)) << "no default was taken";
  s().Type("c");
  s().Enter();
  ASSERT_TRUE(AtScriptPrompt());
  s().Enter();
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  // The 26 columns are "Working on " (11), the directory (14) and one blank. That blank shows the
  // message has no closing backslash, while the script's directory does.
  EXPECT_EQ(s().Text(14, 4, 26), "Working on \\ACAD\\PROJECTS ");
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("\\ACAD\\PROJECTS\\", {"PLAN1"}, "F", "*", EndForm::kClean));
}

// One answer to the end option, with the text expected at column 55 (empty when none is shown) and
// the form the script must take.
struct EndCase {
  const char* answer;
  std::string_view confirmation;
  EndForm form;
};

class EndOption : public DrawingSet, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOption, ConfirmsTheChoiceAndWritesItsForm) {
  Start();
  ASSERT_TRUE(ChooseLayers("f", "WALLS,DOORS"));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AtEndPrompt());
  s().Type(GetParam().answer);
  s().Enter();
  ASSERT_TRUE(AtScriptPrompt());
  // The expected text is padded to 18 columns, so leftovers fail too: "You selected End" has 16
  // characters and gets 2 blanks, and an empty confirmation needs all 18 blank.
  EXPECT_EQ(s().Text(9, 55, 18), std::string(GetParam().confirmation) +
                                     Repeat(' ', 18 - static_cast<int>(GetParam().confirmation.size())));
  EXPECT_EQ(s().bells(), 0);
  s().Enter();
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript("c:\\acad\\projects\\", {"PLAN1"}, "F", "WALLS,DOORS", GetParam().form));
}

// Several letters together are accepted without a confirmation and give the End form. The accepted
// ones, "en", "NC" and "enc", follow the letter order E, N, C; "ce" and "end" are refused in the
// beep test below.
INSTANTIATE_TEST_SUITE_P(Answers, EndOption,
                         ::testing::Values(EndCase{"c", "You selected CLEAN", EndForm::kClean},
                                           EndCase{"C", "You selected CLEAN", EndForm::kClean},
                                           EndCase{"e", "You selected End", EndForm::kEnd},
                                           EndCase{"n", "Delete BAK Files", EndForm::kNone},
                                           EndCase{"en", "", EndForm::kEnd}, EndCase{"NC", "", EndForm::kEnd},
                                           EndCase{"enc", "", EndForm::kEnd}));

// A directory with a drive and the root is not tried and keeps its case;
// drive D is a host directory of its own.
TEST_F(DrawingSet, DirectoryOnAnotherDriveKeepsItsCase) {
  ScratchDrive drive_d;
  drive_d.WriteFile("DRAWINGS/A1.DWG");
  drive_d.WriteFile("DRAWINGS/B2.DWG");
  LaunchOptions options = Options();
  options.env["MIRVADEX_DRIVE_D"] = drive_d.root().string();
  Start(options);
  ASSERT_TRUE(ChooseLayers("f", "0"));
  ASSERT_TRUE(AnswerDirectoryAndPattern("D:\\Drawings", ""));
  ASSERT_TRUE(AnswerEndOption("n"));
  s().Type("d:\\run1.scr");
  s().Enter();
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  EXPECT_EQ(s().Text(14, 4, 23), "Working on D:\\Drawings ");
  EXPECT_EQ(s().Text(15, 4, 37), "Output written to file -> D:\\RUN1.SCR");
  EXPECT_EQ(drive_d.ReadFile("RUN1.SCR"),
            ExpectedScript("D:\\Drawings\\", {"A1", "B2"}, "F", "0", EndForm::kNone));
  // The batch file is written to drive C even when the script goes to drive D.
  EXPECT_EQ(drive.ReadFile("DUDU.BAT"), ExpectedBatch("D:\\RUN1.SCR"));
}

TEST_F(DrawingSet, EndOptionRefusesOtherAnswersWithABeep) {
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AtEndPrompt());
  s().Enter();  // asked again, quietly
  s().Type("end");
  s().Enter();
  ASSERT_TRUE(s().WaitForBells(1));
  // The bell alone does not show that the prompt is ready, so the cursor must be back at the
  // answer column before the next answer is typed.
  ASSERT_TRUE(s().WaitForCursor(9, kEndAnswerCol));
  EXPECT_TRUE(s().RowBlank(9, kEndAnswerCol, 72));
  s().Type("ce");
  s().Enter();
  ASSERT_TRUE(s().WaitForBells(2));
  ASSERT_TRUE(s().WaitForCursor(9, kEndAnswerCol));
  s().Type("c");
  s().Enter();
  ASSERT_TRUE(AtScriptPrompt());
  EXPECT_EQ(s().Text(9, 55, 18), "You selected CLEAN");
  // Two beeps in total, for "end" and "ce". A beep for the empty answer would make it three, which
  // the earlier waits might not notice.
  EXPECT_EQ(s().bells(), 2);
}

}  // namespace
}  // namespace mirvadex::e2e
