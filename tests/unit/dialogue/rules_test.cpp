#include "dialogue/rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/printers.h"

namespace mirvadex::dialogue {
namespace {

TEST(UpperCase, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(UpperCase("fl*.dwg"), "FL*.DWG");
  EXPECT_EQ(UpperCase("c:\\out\\x.scr"), "C:\\OUT\\X.SCR");
  // Accented letters of code page 437 and punctuation stay as they are.
  EXPECT_EQ(UpperCase("\x84{|}~`@["), "\x84{|}~`@[");
  EXPECT_EQ(UpperCase(""), "");
}

TEST(EndOption, AcceptsRunsOfConsecutiveLettersOfEnc) {
  for (const char* accepted : {"E", "N", "C", "EN", "NC", "ENC"}) {
    EXPECT_TRUE(IsEndOptionAccepted(accepted)) << accepted;
  }
  for (const char* refused : {"", "END", "EC", "CE", "NE", "ENCE", "X", "e"}) {
    EXPECT_FALSE(IsEndOptionAccepted(refused)) << refused;
  }
}

// Decided once, where the answer is accepted: only the one-letter answers C
// and N choose another form than End.
TEST(EndOption, GivesItsEndForm) {
  struct Case {
    const char* answer;
    batch::EndForm form;
  };
  using enum batch::EndForm;
  for (const Case& c : {Case{"E", kEnd}, Case{"N", kNoBak}, Case{"C", kClean}, Case{"EN", kEnd},
                        Case{"NC", kEnd}, Case{"ENC", kEnd}}) {
    EXPECT_EQ(EndFormOf(c.answer), c.form) << c.answer;
  }
}

TEST(CheckDirectoryPath, SkipsTheRootAndDriveRootsAndRootsTheRest) {
  struct Case {
    const char* typed;
    std::optional<std::string> tested;
  };
  const Case cases[] = {
      {"\\", std::nullopt},
      {"c:\\acad\\projects\\", std::nullopt},
      {"D:\\drawings", std::nullopt},
      {"C:\\", std::nullopt},
      {"acad\\projects", "\\ACAD\\PROJECTS"},
      {"\\acad", "\\ACAD"},
      // A drive without its root gets a backslash in front of the letter,
      // which no directory change accepts.
      {"d:drawings", "\\D:DRAWINGS"},
      {"c:", "\\C:"},
      {"x", "\\X"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryToTest(c.typed), c.tested) << c.typed;
}

TEST(DirCommand, JoinsDirectoryPatternAndListingFile) {
  EXPECT_EQ(WithTrailingBackslash("\\ACAD\\PROJECTS"), "\\ACAD\\PROJECTS\\");
  EXPECT_EQ(WithTrailingBackslash("\\"), "\\");
  EXPECT_EQ(WithTrailingBackslash("D:\\drawings"), "D:\\drawings\\");
  EXPECT_EQ(MakeDirCommand("c:\\acad\\projects\\", "*.dwg"), "dir c:\\acad\\projects\\*.dwg > c:\\$$$.DTA");
  EXPECT_EQ(MakeDirCommand("\\JOBS\\", "P*.DWG", true), "dir \\JOBS\\P*.DWG /S > c:\\$$$.DTA");
}

// Upper-cased answers: /S alone is taken; every other switch, or anything
// after a "/" that is no switch, is refused.
TEST(PatternSwitches, OnlySlashSIsTaken) {
  struct Case {
    std::string_view answer;
    std::optional<std::string_view> pattern;  // nothing: refused
    bool subfolders;
  };
  const Case cases[] = {
      {"*.DWG", "*.DWG", false},           {"*.DWG /S", "*.DWG", true},
      {"PLAN*.DWG/S", "PLAN*.DWG", true},  {"*.DWG  /S /S", "*.DWG", true},
      {"*.DWG/S ", "*.DWG", true},         {"*.DWG /W", std::nullopt, false},
      {"*.DWG /P", std::nullopt, false},   {"*.DWG /A", std::nullopt, false},
      {"*.DWG /O", std::nullopt, false},   {"*.DWG /B", std::nullopt, false},
      {"*.DWG /S/W", std::nullopt, false}, {"*.DWG /SW", std::nullopt, false},
      {"*.DWG /", std::nullopt, false},    {"*.DWG / S", std::nullopt, false},
      {"X/S.DWG", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto split = SplitPatternSwitches(c.answer);
    ASSERT_EQ(split.has_value(), c.pattern.has_value()) << c.answer;
    if (!split) continue;
    EXPECT_EQ(split->pattern, *c.pattern) << c.answer;
    EXPECT_EQ(split->subfolders, c.subfolders) << c.answer;
  }
}

}  // namespace
}  // namespace mirvadex::dialogue
