// The whole job: the drawing list, the script file, the batch file and the
// closing screen, and the failures on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "mirvadex_fixture.h"

namespace mirvadex::e2e {
namespace {

constexpr std::string_view kDefaultDir = "c:\\acad\\projects\\";

class Job : public MirvadexTest {
 protected:
  // Answers everything by default up to the script name, which is `script`.
  ::testing::AssertionResult AnswerAll(std::string_view script) {
    auto chosen = ChooseLayers("f", "");
    if (!chosen) return chosen;
    auto answered = AnswerDirectoryAndPattern("", "");
    if (!answered) return answered;
    return AnswerEndOptionAndScript("e", script);
  }
};

TEST_F(Job, DefaultRunWritesScriptAndBatchAndEnds) {
  LayOutProjects({"Plan2.dwg", "plan1.DWG", "ZED.DWG", "notes.txt", "long name.dwg", "verylongname.dwg",
                  "two.dots.dwg", ".hidden.dwg", "zed.dwg", "con.dwg", "LPT1.DWG", "clock$.dwg", "aux.txt"});
  drive.MakeDir("ACAD/PROJECTS/OLD.DWG");
  drive.WriteFile("ACAD/LAYERS.SCR", std::string(5000, 'x'));
  drive.WriteFile("DUDU.BAT", std::string(500, 'y'));
  Start();
  ASSERT_TRUE(RunDefaultJob());
  // Long names, a second spelling of ZED.DWG and device names are not
  // listed, and the listing says so where the interpreter's output goes.
  EXPECT_EQ(s().Text(13, 2, 52), "  7 matching file(s) left out: names DOS cannot hold");
  EXPECT_TRUE(s().RowBlank(13, 54, 78));
  EXPECT_EQ(s().At(13, 4).fg, AnsiIndex(3));
  EXPECT_EQ(s().Text(14, 4, 28), "Working on c:\\acad\\projects ");
  EXPECT_EQ(s().Text(15, 4, 45), "Output written to file -> C:\\ACAD\\LAYERS.SCR ");
  EXPECT_EQ(s().Text(16, 4, 38), "Writing Batch file     -> C:\\DUDU.BAT ");
  for (int row : {14, 15, 16, 18}) {
    EXPECT_EQ(s().At(row, 4).fg, AnsiIndex(11)) << "row " << row;
    EXPECT_EQ(s().At(row, 4).bg, AnsiIndex(0)) << "row " << row;
  }
  EXPECT_FALSE(s().cursor_visible());
  s().Type("x");
  EXPECT_EQ(s().WaitForExit(), 0);
  // Cleared, and from the cursor at row 1 on in the terminal's own colours.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_TRUE(s().RowBlank(row)) << "row " << row;
    EXPECT_EQ(s().At(row, 40).bg, UnderWine() ? AnsiIndex(0) : kDefaultColour) << "row " << row;
  }
  EXPECT_EQ(s().cursor_row(), 1);
  EXPECT_EQ(s().cursor_col(), 1);
  ExpectTerminalRestored();

  const auto script = drive.ReadFile("ACAD/LAYERS.SCR");
  EXPECT_EQ(script, ExpectedScript(kDefaultDir, {"PLAN1", "PLAN2", "ZED"}, "F", "*", EndForm::kEnd));
  EXPECT_EQ(script.value_or("").size(), 202u);  // three END blocks of 67, 67 and 65 bytes, and "0"
  const auto batch = drive.ReadFile("DUDU.BAT");
  EXPECT_EQ(batch, ExpectedBatch("C:\\ACAD\\LAYERS.SCR"));
  EXPECT_EQ(batch.value_or("").size(), 93u);
  EXPECT_FALSE(drive.Exists("$$$.DTA"));
  // Nothing but the two outputs and the drawings is left behind.
  std::vector<std::string> expected = {"ACAD/LAYERS.SCR", "DUDU.BAT"};
  for (const char* name :
       {"Plan2.dwg", "plan1.DWG", "ZED.DWG", "notes.txt", "long name.dwg", "verylongname.dwg", "two.dots.dwg",
        ".hidden.dwg", "zed.dwg", "con.dwg", "LPT1.DWG", "clock$.dwg", "aux.txt"}) {
    expected.push_back(std::string("ACAD/PROJECTS/") + name);
  }
  std::ranges::sort(expected);
  EXPECT_EQ(drive.Listing(), expected);
}

TEST_F(Job, PatternWithoutMatchesGoesBackToTheMenu) {
  LayOutProjects({"PLAN1.DWG"});
  Start();
  ASSERT_TRUE(ChooseLayers("f", ""));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", "zz*.dwg"));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  ASSERT_TRUE(s().WaitForText(20, 19, kNotFound));
  EXPECT_EQ(s().At(20, 19).fg, AnsiIndex(11));
  s().Type("x");
  ASSERT_TRUE(s().WaitForText(21, 1, "\xC0"));
  ASSERT_TRUE(AtMenu());
  EXPECT_TRUE(s().RowBlank(20, 2, 78)) << "the window is drawn anew";
  EXPECT_TRUE(s().RowBlank(14, 2, 78));
  EXPECT_EQ(s().At(3, kMenuAnswerCol).ch, ' ');
  EXPECT_FALSE(drive.Exists("$$$.DTA")) << "the listing is removed on every way out";
  EXPECT_FALSE(drive.Exists("ACAD/LAYERS.SCR"));
  EXPECT_FALSE(drive.Exists("DUDU.BAT"));
  // The whole dialogue is asked again and can now succeed.
  ASSERT_TRUE(RunDefaultJob("t", "A"));
  s().Type("x");
  EXPECT_EQ(s().WaitForExit(), 0);
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript(kDefaultDir, {"PLAN1"}, "T", "A", EndForm::kEnd));
}

TEST_F(Job, ScriptInADirectoryThatDoesNotExist) {
  LayOutProjects({"PLAN1.DWG"});
  Start();
  ASSERT_TRUE(AnswerAll("c:\\nodir\\x.scr"));
  ASSERT_TRUE(s().WaitForText(10, 4, kNoDirectory));
  ASSERT_TRUE(s().WaitForText(11, 4, kPressAnyKey));
  s().Type("x");
  ASSERT_TRUE(AtDirectoryPrompt());
  EXPECT_FALSE(drive.Exists("nodir"));
  EXPECT_FALSE(drive.Exists("DUDU.BAT"));
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("n"));
  ASSERT_TRUE(s().WaitForText(18, 4, kComplete));
  EXPECT_TRUE(s().RowBlank(13, 2, 78)) << "nothing left out, nothing said";
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"),
            ExpectedScript(kDefaultDir, {"PLAN1"}, "F", "*", EndForm::kNone));
}

TEST_F(Job, ReadOnlyScriptShowsItsNumberThenASecondFailureEndsTheRun) {
  LayOutProjects({"PLAN1.DWG"});
  drive.WriteFile("ACAD/LAYERS.SCR", "old script");
  drive.SetReadOnly("ACAD/LAYERS.SCR");
  Start();
  ASSERT_TRUE(AnswerAll(""));
  // The number between blanks where the cursor stood: row 16, below the
  // "Working on" line and the empty line after it.
  ASSERT_TRUE(s().WaitUntil([&] { return s().Text(16, 1, 4) == " 70 " || s().Text(16, 1, 4) == " 75 "; },
                            "error 70 or 75 at row 16"));
  const std::string number = s().Text(16, 2, 2);
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"), "old script");
  s().Type("x");
  ASSERT_TRUE(AtDirectoryPrompt());
  ASSERT_TRUE(AnswerDirectoryAndPattern("", ""));
  ASSERT_TRUE(AnswerEndOptionAndScript("e"));
  // The same failure again, now while recovering: the final report.
  ASSERT_TRUE(
      s().WaitUntil([&] { return RowWith(s(), "Hit any key to return to system") != 0; }, "the report"));
  const std::string text = number == "70" ? "Permission denied" : "Path/File access error";
  EXPECT_NE(RowWith(s(), text), 0) << s().Dump();
  EXPECT_EQ(s().PressUntilExit("x"), 0);
  ExpectTerminalRestored();
  EXPECT_EQ(drive.ReadFile("ACAD/LAYERS.SCR"), "old script");
  EXPECT_FALSE(drive.Exists("DUDU.BAT"));
}

TEST_F(Job, AThousandDrawingsAllReachTheScript) {
  std::vector<std::string> names;
  for (int i = 999; i >= 0; --i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04d", i);
    names.emplace_back(name);
  }
  std::vector<std::string> host_names;
  for (const auto& name : names) host_names.push_back(name + ".DWG");
  LayOutProjects(host_names);
  std::ranges::sort(names);
  Start();
  ASSERT_TRUE(RunDefaultJob("t", "WALLS"));
  s().Type("x");
  EXPECT_EQ(s().WaitForExit(), 0);
  const auto script = drive.ReadFile("ACAD/LAYERS.SCR");
  ASSERT_TRUE(script);
  const std::string expected = ExpectedScript(kDefaultDir, names, "T", "WALLS", EndForm::kEnd);
  EXPECT_EQ(script->size(), expected.size());
  EXPECT_TRUE(*script == expected) << "the script differs from byte "
                                   << std::ranges::mismatch(*script, expected).in1 - script->begin();
}

}  // namespace
}  // namespace mirvadex::e2e
