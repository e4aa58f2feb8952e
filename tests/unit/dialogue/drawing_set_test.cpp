// The drawing-set prompts: defaults, checks, the directory test and the
// listing command.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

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

// What DOS will not find as it is typed is refused where it is typed, though
// the host has it: a drawing directory outside ASCII or past DOS's 63
// characters as one DOS does not find (76), a script named so, or in such a
// directory, as a name DOS cannot hold (64). On a drive read in code page
// 437 the names outside ASCII are found.
TEST_F(DrawingSetTest, NamesDosWillNotFindAreRefusedWhereTheyAreTyped) {
  const std::string cafe = "CAF\x90";  // in code page 437
  std::string at_limit;
  for (const char c : std::string_view("ABCDEFG")) at_limit += "\\" + std::string(8, c);  // 63
  const std::string over = at_limit.substr(0, 54) + "\\GGGGG.HHH";                        // 64
  ASSERT_EQ(at_limit.size(), 63u);
  ASSERT_EQ(over.size(), 64u);
  for (std::string dir : {std::string("CAF\u00c9"), at_limit.substr(1), over.substr(1)}) {
    std::replace(dir.begin(), dir.end(), '\\', '/');
    MakeDirectory(platform::Utf8Path(dir));  // each is there on the host, in UTF-8 on every host
  }
  struct Case {
    const char* what;
    std::string dir;
    std::string script;
    int refused;                 // 0: accepted
    bool outside_ascii = false;  // found where the drive is read in code page 437
  };
  const Case cases[] = {
      {"directory outside ASCII", "c:\\" + cafe, "", 76, true},
      {"tested directory outside ASCII", cafe, "", 76, true},
      {"directory of 64 characters", "c:" + over, "", 76},
      {"tested directory of 64 characters", over.substr(1), "", 76},
      {"directory of 63 characters", "c:" + at_limit, "", 0},
      {"tested directory of 63 characters", at_limit.substr(1), "", 0},
      {"script name outside ASCII", "", "c:\\acad\\" + cafe + ".scr", 64, true},
      {"script in a directory outside ASCII", "", "c:\\" + cafe + "\\x.scr", 64, true},
      {"script in a directory of 64 characters", "", "c:" + over + "\\x.scr", 64},
      {"script in a directory of 63 characters", "", "c:" + at_limit + "\\x.scr", 0},
  };
  for (const bool cp437 : {false, true}) {
    platform::DriveMap drives = DriveC(root);
    if (cp437) drives.ReadNamesInCp437('C');
    platform::Dos drive(std::move(drives));
    Program asked(pc, drive);
    for (const Case& c : cases) {
      keys.Type(c.dir + "\r\re\r" + c.script + "\r");
      const int expected = cp437 && c.outside_ascii ? 0 : c.refused;
      EXPECT_EQ(test_support::ErrorOf([&] { asked.AskDrawingSet(); }), expected)
          << c.what << (cp437 ? ", code page 437" : "");
      keys.FlushBuffer();
    }
  }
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

TEST_F(DrawingSetTest, SlashSTakesInTheSubfoldersOfTheDirectory) {
  Answer("", "*.dwg /s", "e", "");
  program.AskDrawingSet();
  EXPECT_EQ(v.FileSpec, "*.DWG");
  EXPECT_TRUE(v.Subfolders);
  EXPECT_EQ(v.DirCommand, "dir c:\\acad\\projects\\*.DWG /S > c:\\$$$.DTA");
  Answer("", "", "e", "");
  program.AskDrawingSet();
  EXPECT_FALSE(v.Subfolders);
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

// The pattern and the script name must each name their extension: a warning
// in 11 on 0 until a key, then the warning and the answer blanked, and the
// prompt asked again.
struct ExtensionCase {
  const char* name;
  const char* refused;  // the answers up to and with the refused one
  int row;              // the prompt's; the warning is on the next
  const char* warning;
  int warning_cells;  // blanked after the key, from column 4
  const char* prompt;
  int answer_col;  // the blanked answer, from here
  int answer_cells;
  const char* accepted;  // typed after the key, and the answers after it
  std::string batch::Variables::*answer;
  const char* stored;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << c.name; }

class ExtensionWarningTest : public DialogueTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionWarningTest, WarnsUntilAKeyAndAsksAgain) {
  const ExtensionCase& c = GetParam();
  const int warning_row = c.row + 1;
  keys.Type(c.refused);
  EXPECT_THROW(program.AskDrawingSet(), platform::KeysExhausted);
  EXPECT_EQ(Text(warning_row, 4, static_cast<int>(std::string_view(c.warning).size())), c.warning);
  EXPECT_EQ(Attr(warning_row, 4), 0x0B);

  keys.Type(c.refused);
  keys.Type("k");
  EXPECT_THROW(program.AskDrawingSet(), platform::KeysExhausted);
  EXPECT_EQ(Text(warning_row, 4, c.warning_cells), std::string(c.warning_cells, ' '));
  EXPECT_EQ(Attr(warning_row, 4), 0x03);
  EXPECT_EQ(Text(c.row, 4, static_cast<int>(std::string_view(c.prompt).size())), c.prompt);
  const int after_prompt = 4 + static_cast<int>(std::string_view(c.prompt).size());
  EXPECT_EQ(Text(c.row, after_prompt, c.answer_col + c.answer_cells - after_prompt),
            std::string(c.answer_col + c.answer_cells - after_prompt, ' '));

  keys.Type(c.refused);
  keys.Type("k");
  keys.Type(c.accepted);
  program.AskDrawingSet();
  EXPECT_EQ(v.*c.answer, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, ExtensionWarningTest,
    ::testing::Values(ExtensionCase{"Pattern", "\r*.dxf\r", 8,
                                    "Filespec MUST have an extension of <.DWG>, press any key to continue",
                                    75, "Files to process <*.DWG> : ? ", 32, 46, "plan*.dwg\re\r\r",
                                    &batch::Variables::FileSpec, "PLAN*.DWG"},
                      ExtensionCase{"Switch", "\r*.dwg /w\r", 8,
                                    "The only switch allowed is </S>, press any key to continue", 75,
                                    "Files to process <*.DWG> : ? ", 32, 46, "plan*.dwg/s\re\r\r",
                                    &batch::Variables::FileSpec, "PLAN*.DWG"},
                      ExtensionCase{"ScriptName", "\r\re\rout.txt\r", 12,
                                    "You must have a file extension of <.SCR>, press any key to continue", 74,
                                    "Output Script File name <C:\\ACAD\\LAYERS.SCR>: ? ", 49, 30,
                                    "c:\\out\\x.scr\r", &batch::Variables::ScriptPath, "C:\\OUT\\X.SCR"}),
    [](const ::testing::TestParamInfo<ExtensionCase>& param_info) {
      return std::string(param_info.param.name);
    });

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
