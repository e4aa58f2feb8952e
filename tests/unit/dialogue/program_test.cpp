// The main sequence: a whole run, the help cycle, the three recovery paths
// and the final report of a failure that strikes while recovering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue_fixture.h"
#include "support/error_of.h"

namespace mirvadex::dialogue::testing {
namespace {

using platform::ErrorNumber;

constexpr const char* kMenuPrompt = "<F>reeze <T>haw <H>elp <E>xit :? ";
constexpr const char* kDirectoryPrompt = "Directory to Capture <C:\\ACAD\\PROJECTS> :? ";

class MainSequenceTest : public DialogueTest {
 protected:
  void MakeProjects(bool with_drawings = true) {
    MakeDirectory("ACAD/PROJECTS");
    if (with_drawings) {
      MakeFile("ACAD/PROJECTS/PLAN1.DWG");
      MakeFile("ACAD/PROJECTS/PLAN2.DWG");
    }
  }
  // The row on which the final report begins, or 0 when there is none.
  int ReportRow() const {
    for (int row = 1; row <= 23; ++row) {
      if (Text(row).find(" in ") != std::string::npos && Text(row + 2, 1, 31) == kHitAnyKey) return row;
    }
    return 0;
  }
  static constexpr const char* kHitAnyKey = "Hit any key to return to system";
};

TEST_F(MainSequenceTest, AWholeRunWritesTheScriptAndTheBatchFile) {
  MakeProjects();
  keys.Type("f\r\r\r\re\r\rk");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(ReadHostFile("ACAD/LAYERS.SCR").find("PLAN2"), std::string::npos);
  EXPECT_NE(ReadHostFile("DUDU.BAT").find("ACAD ACAD C:\\ACAD\\LAYERS.SCR\r\n"), std::string::npos);
  EXPECT_EQ(v.LayerMode, batch::LayerAction::kFreeze);
  EXPECT_EQ(v.LayerList, "*");
  EXPECT_FALSE(program.recovering());
  EXPECT_EQ(keys.size(), 0u);
}

TEST_F(MainSequenceTest, APerDrawingRunWritesEachDrawingsScriptBesideTheWholeRunsScript) {
  MakeProjects();
  v.Form = batch::RunForm::kPerDrawing;
  keys.Type("f\r\r\r\re\r\rk");
  EXPECT_EQ(Run(), 0);
  const std::string first = ReadHostFile("ACAD/LAYERS/0001.SCR");
  ASSERT_TRUE(first.ends_with("END\r\n0\r\n"));
  EXPECT_EQ(first.substr(0, first.size() - 3) + ReadHostFile("ACAD/LAYERS/0002.SCR"),
            ReadHostFile("ACAD/LAYERS.SCR"));
  EXPECT_NE(ReadHostFile("DUDU.BAT")
                .find("IF EXIST C:\\ACAD\\LAYERS\\0002.RUN ACAD ACAD "
                      "C:\\ACAD\\LAYERS\\0002.SCR\r\n"),
            std::string::npos);
  EXPECT_FALSE(program.recovering());
  EXPECT_EQ(keys.size(), 0u);
}

TEST_F(MainSequenceTest, APerDrawingFolderThatIsTakenIsAFailureLikeAnyOther) {
  MakeProjects();
  MakeFile("ACAD/LAYERS", "the user's own file");
  MakeFile("DUDU.BAT", "old");
  v.Form = batch::RunForm::kPerDrawing;
  keys.Type("f\r\r\r\re\r\r");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(program.error_number(), ErrorNumber::kFileAlreadyExists);
  EXPECT_EQ(ReadHostFile("ACAD/LAYERS"), "the user's own file");
  EXPECT_EQ(ReadHostFile("DUDU.BAT"), "old");
  EXPECT_EQ(ReadHostFile("ACAD/LAYERS.SCR"), "");  // nothing written before the folder was refused
}

TEST_F(MainSequenceTest, AfterTheHelpPageTheMenuAndThePromptsFollow) {
  keys.Type("h\r");
  keys.Type("f");  // closes the page and must not reach the menu
  keys.Type("t\r\r");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(v.LayerMode, batch::LayerAction::kThaw);
  EXPECT_EQ(Text(1, 3, 24), "Mirvadex By Quillendorff");
  EXPECT_EQ(Text(3, 4, 34), std::string(kMenuPrompt) + "t");
  EXPECT_EQ(Text(7, 4, 43), kDirectoryPrompt);
}

// With a loop, every visit reads its keys from the same stack frames; nested
// visits would sink deeper each time.
TEST_F(MainSequenceTest, TwoHundredHelpVisitsRunInConstantStack) {
  constexpr int kVisits = 200;
  for (int i = 0; i < kVisits; ++i) keys.Type("h\rx");
  keys.Type("e\r");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(keys.frames.size() % kVisits, 2u);
  const std::size_t per_visit = keys.frames.size() / kVisits;
  const std::vector<std::uintptr_t> first(keys.frames.begin(), keys.frames.begin() + per_visit);
  const std::vector<std::uintptr_t> last(keys.frames.end() - 2 - per_visit, keys.frames.end() - 2);
  EXPECT_EQ(first, last);
  EXPECT_EQ(Text(1, 1, 4), "DUDU");
}

TEST_F(MainSequenceTest, AMissingDirectoryShowsItsMessageUntilAKey) {
  keys.Type("f\rLAYERS\rnosuch\r\r");
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(program.recovering());
  EXPECT_EQ(program.error_number(), ErrorNumber::kPathNotFound);
  EXPECT_EQ(Text(10, 4, 44), "That directory does not exist, please retry ");
  EXPECT_EQ(Text(11, 4, 28), "(Press any key to continue) ");
  EXPECT_EQ(Text(7, 4, 40), std::string(kDirectoryPrompt).substr(0, 40));
  EXPECT_EQ(Text(7, 44, 33), std::string(33, ' '));
}

TEST_F(MainSequenceTest, AfterAMissingDirectoryTheDrawingSetIsAskedAgain) {
  keys.Type("f\rLAYERS\rnosuch\r\rk");
  EXPECT_EQ(Run(), -1);
  EXPECT_FALSE(program.recovering());
  EXPECT_EQ(program.error_number(), ErrorNumber::kNone);
  EXPECT_EQ(Text(10, 4, 45), std::string(45, ' '));
  EXPECT_EQ(Text(11, 4, 45), std::string(45, ' '));
  EXPECT_EQ(Text(7, 4, 43), kDirectoryPrompt);
  EXPECT_EQ(Text(7, 47, 30), std::string(30, ' '));
  // The menu was not shown again, and the layer choice survives.
  EXPECT_EQ(Text(3, 37, 1), "f");
  EXPECT_EQ(Text(8, 55, 16), "Default Selected");
  EXPECT_EQ(v.LayerMode, batch::LayerAction::kFreeze);
  EXPECT_EQ(v.LayerList, "LAYERS");
}

TEST_F(MainSequenceTest, AScriptDirectoryThatDoesNotExistTakesTheSamePath) {
  MakeFile("A.DWG");
  keys.Type("f\r\r\\\r\re\rc:\\nodir\\x.scr\r");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(program.error_number(), ErrorNumber::kPathNotFound);
  EXPECT_EQ(Text(10, 4, 44), "That directory does not exist, please retry ");
}

TEST_F(MainSequenceTest, NoMatchingDrawingsShowsItsMessageUntilAKey) {
  MakeProjects(false);
  keys.Type("t\r\r\r\re\r\r");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(program.error_number(), ErrorNumber::kInputPastEndOfFile);
  EXPECT_EQ(Text(20, 19, 44), "File(s) not found, press any key to continue");
  EXPECT_EQ(Attr(20, 19), 0x0B);  // in the colours the failure left
}

TEST_F(MainSequenceTest, AfterNoMatchingDrawingsTheMenuStartsAnew) {
  MakeProjects(false);
  keys.Type("t\r\r\r\re\r\rk");
  EXPECT_EQ(Run(), -1);
  EXPECT_FALSE(program.recovering());
  EXPECT_EQ(program.error_number(), ErrorNumber::kNone);
  EXPECT_EQ(Text(20, 19, 44), std::string(44, ' '));
  EXPECT_EQ(Text(7, 4, 20), std::string(20, ' '));
  EXPECT_EQ(Text(3, 4, 34), std::string(kMenuPrompt) + " ");
  EXPECT_EQ(Attr(3, 4), 0x03);
  EXPECT_EQ(v.LayerMode, batch::LayerAction::kThaw);
}

class UnexpectedErrorTest : public MainSequenceTest {
 protected:
  // A listing command longer than the interpreter takes fails with 5.
  void TypeUpToTheFailure() { keys.Type("f\r\rc:\\\r" + std::string(110, 'X') + ".DWG\re\r\r"); }
};

TEST_F(UnexpectedErrorTest, ShowsTheNumberWhereTheCursorStood) {
  TypeUpToTheFailure();
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(program.recovering());
  EXPECT_EQ(program.error_number(), ErrorNumber::kIllegalFunctionCall);
  EXPECT_EQ(Text(13, 4, 3), " 5 ");
  EXPECT_EQ(Attr(13, 5), 0x03);  // in the colours the failure left
  EXPECT_EQ(program.console().state().row, 14);
  EXPECT_EQ(program.console().state().col, 1);
}

TEST_F(UnexpectedErrorTest, ASecondFailureEndsWithTheReport) {
  TypeUpToTheFailure();
  keys.Type("k");
  keys.Type("nosuch\r\rzz");  // the new pass fails at the directory test
  keys.TypeAfterFlush("q");
  EXPECT_EQ(Run(), 0);
  const int row = program.console().state().row + 1;
  EXPECT_EQ(ReportRow(), row);
  EXPECT_EQ(Text(row, 1, 33), "Path not found in CheckDirectory ");
  EXPECT_EQ(Text(row + 2, 1, 31), kHitAnyKey);
  EXPECT_EQ(m.display.CursorRow(), row + 3);
  EXPECT_EQ(m.display.CursorCol(), 1);
  EXPECT_EQ(keys.flushes, 1);
  EXPECT_EQ(keys.size(), 0u);
  EXPECT_GE(m.timer.pauses, 1);
}

TEST_F(MainSequenceTest, RunningOutOfMemoryIsError7) {
  keys.Type("f\r\r");
  keys.RunOutOfMemoryWhenEmpty();  // at the directory prompt
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(program.recovering());
  EXPECT_EQ(program.error_number(), ErrorNumber::kOutOfMemory);
  EXPECT_EQ(Text(7, 47, 3), " 7 ");  // at the cursor, where the answer was to be typed
}

TEST_F(MainSequenceTest, AFailureInsideTheRecoveryEndsWithTheReport) {
  keys.Type("f\r\rnosuch\r\r");
  keys.FailWhenEmpty(ErrorNumber::kDeviceIoError);  // the key wait of the directory message
  keys.TypeAfterFlush("q");
  EXPECT_EQ(Run(), 0);
  const int row = ReportRow();
  ASSERT_NE(row, 0);
  EXPECT_EQ(Text(row, 1, 33), "Device I/O error in ErrorRecovery");
  EXPECT_EQ(Text(10, 4, 44), "That directory does not exist, please retry ");
}

}  // namespace
}  // namespace mirvadex::dialogue::testing
