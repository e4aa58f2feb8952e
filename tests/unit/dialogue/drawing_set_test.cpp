// The drawing-set prompts: defaults, checks, the directory test and the
// listing command.
#include <gtest/gtest.h>

#include <string>

#include "dialogue_fixture.h"
#include "support/error_of.h"

namespace mirvadex::dialogue::testing {
namespace {

class DrawingSetTest : public DialogueTest {
 protected:
  void Answer(const std::string& dir, const std::string& pattern, const std::string& end,
              const std::string& script) {
    keys.Type(dir + "\r" + pattern + "\r" + end + "\r" + script + "\r");
  }
  void ExpectNumber(int number) {
    EXPECT_EQ(test_support::ErrorOf([&] { program.AskDrawingSet(); }), number);
  }
};

TEST_F(DrawingSetTest, EnterEverywhereTakesTheDefaults) {
  program.console().SetColor(11, 0);
  Answer("", "", "e", "");
  program.AskDrawingSet();
  EXPECT_EQ(v.DrawingDir, "c:\\acad\\projects\\");
  EXPECT_EQ(v.FileSpec, "*.dwg");
  EXPECT_EQ(v.EndOption, batch::EndForm::kEnd);
  EXPECT_EQ(v.ScriptPath, "C:\\ACAD\\LAYERS.SCR");
  EXPECT_EQ(v.DirCommand, "dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA");
  EXPECT_EQ(Text(7, 4, 43), "Directory to Capture <C:\\ACAD\\PROJECTS> :? ");
  EXPECT_EQ(Text(8, 4, 29), "Files to process <*.DWG> : ? ");
  EXPECT_EQ(Text(9, 4, 39), "<E>nd, <N>o BAK or <C>lean drawings :? ");
  EXPECT_EQ(Text(12, 4, 48), "Output Script File name <C:\\ACAD\\LAYERS.SCR>: ? ");
  for (int row : {7, 8, 12}) {
    EXPECT_EQ(Text(row, 55, 16), "Default Selected") << row;
    EXPECT_EQ(Attr(row, 55), 0x03) << row;
  }
  EXPECT_EQ(Text(9, 55, 16), "You selected End");
  EXPECT_EQ(Attr(7, 4), 0x03);
}

TEST_F(DrawingSetTest, DirectoriesAreTestedOnlyWithoutADriveRoot) {
  MakeDirectory("ACAD/PROJECTS");
  struct Case {
    const char* typed;
    const char* drawing_dir;
  };
  const Case cases[] = {
      {"acad\\projects", "\\ACAD\\PROJECTS\\"},
      {"\\", "\\"},
      {"D:\\drawings", "D:\\drawings\\"},  // no drive D: not tested, so not noticed
      {"c:\\nosuch", "c:\\nosuch\\"},
  };
  for (const Case& c : cases) {
    Answer(c.typed, "", "c", "");
    program.AskDrawingSet();
    EXPECT_EQ(v.DrawingDir, c.drawing_dir) << c.typed;
    EXPECT_EQ(v.DirCommand, std::string("dir ") + c.drawing_dir + "*.dwg > c:\\$$$.DTA") << c.typed;
    EXPECT_EQ(dos.current_drive(), 'C');
    EXPECT_EQ(dos.CurrentDirectory('C'), "\\") << c.typed;
  }
}

TEST_F(DrawingSetTest, ADirectoryThatCannotBeEnteredFailsWith76) {
  for (const char* typed : {"nosuch", "d:drawings", "c:"}) {
    Answer(typed, "", "", "");
    ExpectNumber(76);
    // Nothing after the test was asked.
    EXPECT_EQ(Text(9, 4, 6), "      ") << typed;
    keys.FlushBuffer();
  }
  EXPECT_EQ(v.DrawingDir, "\\C:");
  EXPECT_EQ(program.current_routine(), "CheckDirectory");
}

TEST_F(DrawingSetTest, PatternsAreUpperCasedAndNeedDwgSomewhere) {
  const std::pair<const char*, const char*> cases[] = {{"fl*.dwg", "FL*.DWG"}, {"*.dwgx", "*.DWGX"}};
  for (const auto& [typed, stored] : cases) {
    Answer("", typed, "e", "");
    program.AskDrawingSet();
    EXPECT_EQ(v.FileSpec, stored);
    EXPECT_EQ(Text(8, 55, 16), std::string(16, ' ')) << typed;
  }
}

TEST_F(DrawingSetTest, APatternWithoutDwgIsWarnedAboutUntilAKey) {
  keys.Type("\r*.dxf\r");
  EXPECT_THROW(program.AskDrawingSet(), platform::KeysExhausted);
  EXPECT_EQ(Text(9, 4, 68), "Filespec MUST have an extension of <.DWG>, press any key to continue");
  EXPECT_EQ(Attr(9, 4), 0x0B);

  keys.Type("\r*.dxf\rk");
  EXPECT_THROW(program.AskDrawingSet(), platform::KeysExhausted);
  EXPECT_EQ(Text(9, 4, 75), std::string(75, ' '));
  EXPECT_EQ(Attr(9, 4), 0x03);
  EXPECT_EQ(Text(8, 4, 29), "Files to process <*.DWG> : ? ");
  EXPECT_EQ(Text(8, 33, 45), std::string(45, ' '));

  keys.Type("\r*.dxf\rkplan*.dwg\re\r\r");
  program.AskDrawingSet();
  EXPECT_EQ(v.FileSpec, "PLAN*.DWG");
}

TEST_F(DrawingSetTest, ScriptNamesAreUpperCasedAndNeedScrSomewhere) {
  const std::pair<const char*, const char*> cases[] = {{"c:\\out\\x.scr", "C:\\OUT\\X.SCR"},
                                                       {"run.scr.bak", "RUN.SCR.BAK"}};
  for (const auto& [typed, stored] : cases) {
    Answer("", "", "e", typed);
    program.AskDrawingSet();
    EXPECT_EQ(v.ScriptPath, stored);
  }
}

TEST_F(DrawingSetTest, AScriptNameWithoutScrIsWarnedAboutUntilAKey) {
  Answer("", "", "e", "out.txt");
  EXPECT_THROW(program.AskDrawingSet(), platform::KeysExhausted);
  EXPECT_EQ(Text(13, 4, 67), "You must have a file extension of <.SCR>, press any key to continue");
  EXPECT_EQ(Attr(13, 4), 0x0B);

  Answer("", "", "e", "out.txt");
  keys.Type("k");
  EXPECT_THROW(program.AskDrawingSet(), platform::KeysExhausted);
  EXPECT_EQ(Text(13, 4, 74), std::string(74, ' '));
  EXPECT_EQ(Attr(13, 4), 0x03);
  EXPECT_EQ(Text(12, 4, 48), "Output Script File name <C:\\ACAD\\LAYERS.SCR>: ? ");
  EXPECT_EQ(Text(12, 52, 27), std::string(27, ' '));
}

TEST_F(DrawingSetTest, EndOptionsAndTheirConfirmations) {
  struct Case {
    const char* keys;
    batch::EndForm form;
    const char* confirmation;
    int bells;
  };
  using enum batch::EndForm;
  const Case cases[] = {
      {"c\r", kClean, "You selected CLEAN", 0},         {"E\r", kEnd, "You selected End  ", 0},
      {"n\r", kNoBak, "Delete BAK Files  ", 0},         {"en\r", kEnd, "                  ", 0},
      {"Nc\r", kEnd, "                  ", 0},          {"enc\r", kEnd, "                  ", 0},
      {"\rc\r", kClean, "You selected CLEAN", 0},  // Enter alone: asked again, no beep
      {"end\rx\rn\r", kNoBak, "Delete BAK Files  ", 2},
  };
  for (const Case& c : cases) {
    program.console().ClearScreen();
    m.display.bells = 0;
    keys.Type(c.keys);
    program.EndOptionPrompt();
    EXPECT_EQ(v.EndOption, c.form) << c.keys;
    EXPECT_EQ(Text(9, 55, 18), c.confirmation) << c.keys;
    EXPECT_EQ(m.display.bells, c.bells) << c.keys;
  }
}

TEST_F(DrawingSetTest, ARefusedEndOptionIsBlankedBeforeItIsAskedAgain) {
  keys.Type("clean\r");
  EXPECT_THROW(program.EndOptionPrompt(), platform::KeysExhausted);
  EXPECT_EQ(Text(9, 4, 39), "<E>nd, <N>o BAK or <C>lean drawings :? ");
  EXPECT_EQ(Text(9, 43, 30), std::string(30, ' '));
  EXPECT_EQ(m.display.bells, 1);
}

}  // namespace
}  // namespace mirvadex::dialogue::testing
