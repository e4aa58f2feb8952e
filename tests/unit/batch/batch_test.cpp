#include "batch/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch_fixture.h"
#include "platform/run_time_error.h"
#include "support/error_of.h"

namespace mirvadex::batch {
namespace {

using test_support::ErrorOf;

// The two drawings of the listing, left by "save" and the backup path.
const std::string kNoneExample = Lines({
    "2",
    "c:\\acad\\projects\\PLAN1",
    "setvar regenmode 0",
    "layer",
    "F",
    "WALLS,DOORS",
    "",
    "save",
    "",
    "quit",
    "y",
    "6",
    "3",
    "c:\\acad\\projects\\PLAN1.bak",
    "",
    "",  //
    "2",
    "c:\\acad\\projects\\PLAN2",
    "setvar regenmode 0",
    "layer",
    "F",
    "WALLS,DOORS",
    "",
    "save",
    "",
    "quit",
    "y",
    "6",
    "3",
    "c:\\acad\\projects\\PLAN2.bak",
    "",
    "",  //
    "0",
});

std::string EndBlock(std::string_view name) {
  const std::string path = "c:\\acad\\projects\\" + std::string(name);
  return Lines({"2", path, "setvar regenmode 0", "layer", "F", "WALLS,DOORS", "", "END"});
}

std::string CleanBlock(std::string_view name) {
  const std::string path = "c:\\acad\\projects\\" + std::string(name);
  return Lines({"2", path, "setvar regenmode 0", "layer", "F", "WALLS,DOORS", "", "Wblock", path, "Y", "*",
                "quit", "y", "6", "3", path + ".bak", "", ""});
}

TEST_F(BatchTest, ScriptInEachEndForm) {
  struct Form {
    EndForm end_option;
    std::string script;
    std::size_t bytes;
  };
  for (const Form& form : {
           Form{EndForm::kNoBak, kNoneExample, 257},
           Form{EndForm::kEnd, EndBlock("PLAN1") + EndBlock("PLAN2") + "0\r\n", 157},
           Form{EndForm::kClean, CleanBlock("PLAN1") + CleanBlock("PLAN2") + "0\r\n", 317},
       }) {
    PutListing();
    v.EndOption = form.end_option;
    WriteScriptFile(dos, v);
    EXPECT_EQ(Script(), form.script) << testing::PrintToString(form.end_option);
    EXPECT_EQ(Script().size(), form.bytes) << testing::PrintToString(form.end_option);
    EXPECT_FALSE(Exists(kListingFile));
  }
}

std::string NoBakBlock(std::string_view name) {
  const std::string path = "c:\\acad\\projects\\" + std::string(name);
  return Lines({"2", path, "setvar regenmode 0", "layer", "F", "WALLS,DOORS", "", "save", "", "quit", "y",
                "6", "3", path + ".bak", "", ""});
}

// With /S the listing's headers give each drawing its folder, and every path
// the script writes, the backups' included, goes through it.
TEST_F(BatchTest, SubfolderDrawingsAreNamedBelowTheDirectoryInEachEndForm) {
  fs::create_directories(root_ / "ACAD/PROJECTS/JOB1/SITE");
  fs::create_directories(root_ / "ACAD/PROJECTS/EMPTY");
  for (const char* drawing : {"PLAN1.DWG", "JOB1\\PLAN2.DWG", "JOB1\\SITE\\PLAN3.DWG"}) {
    Put("C:\\ACAD\\PROJECTS\\" + std::string(drawing), "drawing");
  }
  const std::vector<std::string> drawings = {"PLAN1", "JOB1\\PLAN2", "JOB1\\SITE\\PLAN3"};
  v.Subfolders = true;
  // As typed with a drive and the root, and as the directory test leaves a
  // path without them: rooted and upper-cased.
  for (const std::string dir :
       {"c:\\acad\\projects\\", "\\ACAD\\PROJECTS\\", "c:\\acad\\..\\acad\\projects\\"}) {
    v.DrawingDir = dir;
    v.DirCommand = "dir " + dir + "*.dwg /S > c:\\$$$.DTA";
    CaptureDrawingList(console, dos, v);
    EXPECT_EQ(v.DrawingList, drawings) << dir;
  }
  v.DrawingDir = "c:\\acad\\projects\\";
  struct Form {
    EndForm end_option;
    std::string (*block)(std::string_view name);
  };
  for (const Form& form : {Form{EndForm::kEnd, EndBlock}, Form{EndForm::kNoBak, NoBakBlock},
                           Form{EndForm::kClean, CleanBlock}}) {
    PutListing();
    v.EndOption = form.end_option;
    WriteScriptFile(dos, v);
    EXPECT_EQ(Script(),
              form.block("PLAN1") + form.block("JOB1\\PLAN2") + form.block("JOB1\\SITE\\PLAN3") + "0\r\n")
        << testing::PrintToString(form.end_option);
  }
  // Nor does the script take the place of a drawing in a subfolder.
  PutListing();
  v.ScriptPath = "C:\\ACAD\\PROJECTS\\JOB1\\SITE\\plan3.dwg";
  EXPECT_EQ(ErrorOf([&] { WriteScriptFile(dos, v); }), 70);
  v.ScriptPath = "C:\\ACAD\\PROJECTS\\JOB1\\SITE\\PLAN3.SCR";  // beside it
  EXPECT_EQ(ErrorOf([&] { WriteScriptFile(dos, v); }), 0);
}

TEST_F(BatchTest, SlashSOnAFolderWithoutSubfoldersListsTheSameDrawings) {
  fs::create_directories(root_ / "ACAD/PROJECTS");
  for (const char* drawing : {"PLAN1.DWG", "PLAN2.DWG", "B.DWG"})
    Put("C:\\ACAD\\PROJECTS\\" + std::string(drawing), "d");
  CaptureDrawingList(console, dos, v);
  const auto plain = v.DrawingList;
  v.Subfolders = true;
  v.DirCommand = "dir c:\\acad\\projects\\*.dwg /S > c:\\$$$.DTA";
  CaptureDrawingList(console, dos, v);
  EXPECT_EQ(v.DrawingList, plain);
  EXPECT_EQ(plain.size(), 3u);
}

TEST_F(BatchTest, ScriptOfNoDrawingsIsItsClosingLine) {
  PutListing();
  v.DrawingList.clear();
  WriteScriptFile(dos, v);
  EXPECT_EQ(Script(), "0\r\n");
}

TEST_F(BatchTest, ScriptWritesTextsAsHeld) {
  PutListing();
  v.DrawingList = {"PLAN1"};
  v.DrawingDir = "D:\\Drawings\\";
  v.LayerList = std::string(200, 'L');
  v.EndOption = EndForm::kClean;
  v.LayerMode = LayerAction::kThaw;
  WriteScriptFile(dos, v);
  EXPECT_EQ(Script(), Lines({"2", "D:\\Drawings\\PLAN1", "setvar regenmode 0", "layer", "T",
                             std::string(200, 'L'), "", "Wblock", "D:\\Drawings\\PLAN1", "Y", "*", "quit",
                             "y", "6", "3", "D:\\Drawings\\PLAN1.bak", "", "", "0"}));
}

TEST_F(BatchTest, ScriptReplacesALongerOldOne) {
  Put(v.ScriptPath, std::string(10'000, 'x'));
  PutListing();
  WriteScriptFile(dos, v);
  EXPECT_EQ(Script(), kNoneExample);
}

TEST_F(BatchTest, EveryDrawingOfALongListingReachesTheScript) {
  constexpr int kDrawings = 5000;
  v.DrawingList.clear();
  for (int i = 0; i < kDrawings; ++i) v.DrawingList.push_back("D" + std::to_string(i));
  v.EndOption = EndForm::kEnd;
  PutListing();
  WriteScriptFile(dos, v);
  const std::string script = Script();
  std::size_t blocks = 0;
  for (auto at = script.find("\r\nEND\r\n"); at != std::string::npos; at = script.find("\r\nEND\r\n", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, static_cast<std::size_t>(kDrawings));
  EXPECT_TRUE(script.starts_with(EndBlock("D0") + EndBlock("D1")));
  EXPECT_TRUE(script.ends_with(EndBlock("D4999") + "0\r\n"));
}

TEST_F(BatchTest, ScriptFailures) {
  // A missing directory: 76 before anything is written, the listing kept.
  PutListing();
  v.ScriptPath = "C:\\NOWHERE\\LAYERS.SCR";
  EXPECT_EQ(ErrorOf([&] { WriteScriptFile(dos, v); }), 76);
  EXPECT_TRUE(Exists(kListingFile));

  // A listing already gone: 53, but only after the script is complete.
  fs::remove(Host(kListingFile));
  v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
  EXPECT_EQ(ErrorOf([&] { WriteScriptFile(dos, v); }), 53);
  EXPECT_EQ(Script(), kNoneExample);
}

// A directory whose name holds ".SCR" lets a typed name reach any file: the
// script never takes the place of a file this run reads or writes.
TEST_F(BatchTest, TheScriptNeverReplacesTheListingTheBatchFileOrADrawing) {
  fs::create_directories(root_ / "X.SCR");
  fs::create_directories(root_ / "ACAD/PROJECTS");
  Put("C:\\ACAD\\PROJECTS\\PLAN1.DWG", "drawing");
  Put("C:\\ACAD\\PROJECTS\\NOTES.DWG", "not captured");
  PutListing();
  for (const std::string path :
       {"C:\\X.SCR\\..\\$$$.DTA", "c:\\x.scr\\..\\dudu.bat", "C:\\X.SCR\\..\\ACAD\\PROJECTS\\plan1.dwg",
        "C:\\X.SCR\\..\\ACAD\\PROJECTS\\PLAN2.DWG", "C:\\X.SCR\\..\\ACAD\\PROJECTS\\NOTES.DWG",
        "C:\\X.SCR\\..\\NEW.DWG"}) {
    v.ScriptPath = path;
    EXPECT_EQ(ErrorOf([&] { WriteScriptFile(dos, v); }), 70) << path;
  }
  EXPECT_EQ(Read(kListingFile), "listing\r\n");
  EXPECT_FALSE(fs::exists(root_ / "DUDU.BAT"));
  EXPECT_EQ(Read("C:\\ACAD\\PROJECTS\\PLAN1.DWG"), "drawing");
  EXPECT_EQ(Read("C:\\ACAD\\PROJECTS\\NOTES.DWG"), "not captured");
  EXPECT_FALSE(fs::exists(root_ / "ACAD/PROJECTS/PLAN2.DWG"));
  EXPECT_FALSE(fs::exists(root_ / "NEW.DWG"));

  // Names beside them that are none of these are scripts like any other.
  for (const std::string path : {"C:\\ACAD\\PROJECTS\\PLAN1.SCR", "C:\\X.SCR\\DUDU.BAT"}) {
    v.ScriptPath = path;
    PutListing();
    WriteScriptFile(dos, v);
    EXPECT_EQ(Read(path), kNoneExample) << path;
  }
}

TEST_F(BatchTest, BatchFileStartsAcadOnTheScript) {
  Put(kBatchFile, std::string(500, 'x'));
  WriteBatchFile(console, dos, v);
  const std::string batch = Read(kBatchFile);
  EXPECT_EQ(batch, Lines({"echo off", "cls", "echo Mirvadex in Progress, Standby...", "CD\\ACAD",
                          "ACAD ACAD C:\\ACAD\\LAYERS.SCR"}));
  EXPECT_EQ(batch.size(), 93u);

  v.ScriptPath = "D:\\WORK\\RUN1.SCR";
  WriteBatchFile(console, dos, v);
  const std::string_view row15 = "Output written to file -> D:\\WORK\\RUN1.SCR";
  EXPECT_EQ(machine.Text(15, 4, static_cast<int>(row15.size())), row15);
  EXPECT_EQ(Read(kBatchFile).substr(63), "ACAD ACAD D:\\WORK\\RUN1.SCR\r\n");
}

TEST_F(BatchTest, ABatchFileThatCannotBeReplacedFailsAfterItsRowsAreShown) {
  Put(kBatchFile, "old batch\r\n");
  fs::permissions(Host(kBatchFile), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(ErrorOf([&] { WriteBatchFile(console, dos, v); }), 70);
  EXPECT_EQ(machine.Text(16, 4, 37), "Writing Batch file     -> C:\\DUDU.BAT");
  EXPECT_EQ(Read(kBatchFile), "old batch\r\n");
}

// DOS 3.3 reads 127 characters of a line: a start line that would be longer
// is refused, and the old batch file is left.
TEST_F(BatchTest, ABatchFileWhoseStartLineDosCannotReadIsRefused) {
  Put(kBatchFile, "old batch\r\n");
  v.ScriptPath = "C:\\" + std::string(115, 'A');  // 128 with "ACAD ACAD "
  EXPECT_EQ(ErrorOf([&] { WriteBatchFile(console, dos, v); }), 64);
  EXPECT_EQ(machine.Text(16, 4, 37), "Writing Batch file     -> C:\\DUDU.BAT");
  EXPECT_EQ(Read(kBatchFile), "old batch\r\n");
}

TEST_F(BatchTest, BatchLineKeepsAPercentSignLiteral) {
  v.ScriptPath = "C:\\ACAD\\100%.SCR";
  WriteBatchFile(console, dos, v);
  EXPECT_EQ(machine.Text(15, 30, 16), "C:\\ACAD\\100%.SCR");
  EXPECT_EQ(Read(kBatchFile).substr(63), "ACAD ACAD C:\\ACAD\\100%%.SCR\r\n");
}

// The whole of the batch generation over a real directory listing.
TEST_F(BatchTest, RunFromListingToTheEnd) {
  fs::create_directories(root_ / "ACAD" / "PROJECTS" / "OLD.DWG");
  Put("C:\\ACAD\\PROJECTS\\PLAN1.DWG", "drawing");
  Put("C:\\ACAD\\PROJECTS\\PLAN2.DWG", "drawing");
  dos.ChangeDirectory("C:\\ACAD\\PROJECTS");
  machine.keys.Type("x");
  v.DrawingList = {"STALE"};  // from an earlier pass

  CaptureDrawingList(console, dos, v);
  EXPECT_EQ(machine.display.cursor_shape(), platform::CursorShape::kHidden);
  std::sort(v.DrawingList.begin(), v.DrawingList.end());
  EXPECT_EQ(v.DrawingList, (std::vector<std::string>{"PLAN1", "PLAN2"}));

  WriteScriptFile(dos, v);
  EXPECT_EQ(Script(), kNoneExample);
  EXPECT_FALSE(Exists(kListingFile));
  WriteBatchFile(console, dos, v);

  struct Row {
    int row;
    std::string_view text;
  };
  for (const Row& row :
       {Row{14, "Working on c:\\acad\\projects"}, Row{15, "Output written to file -> C:\\ACAD\\LAYERS.SCR"},
        Row{16, "Writing Batch file     -> C:\\DUDU.BAT"}}) {
    EXPECT_EQ(machine.Text(row.row, 4, static_cast<int>(row.text.size()) + 1), std::string(row.text) + " ");
    EXPECT_EQ(machine.At(row.row, 4).attr, 0x0B) << row.row;
  }
  try {
    FinishRun(console, dos);
    ADD_FAILURE() << "returned";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
  EXPECT_EQ(machine.keys.size(), 0u);
  EXPECT_EQ(dos.CurrentDirectory('C'), "\\");
  EXPECT_EQ(machine.Text(18, 1), std::string(80, ' '));
}

TEST_F(BatchTest, ClosingMessageWaitsForAKey) {
  console.SetColor(11, 0);
  EXPECT_THROW(FinishRun(console, dos), platform::KeysExhausted);
  EXPECT_EQ(machine.Text(18, 4, 44), "Processing Complete!, Press any key to exit.");
  EXPECT_EQ(machine.At(18, 4).attr, 0x0B);
}

TEST_F(BatchTest, CaptureShowsTheDirectoryWithoutItsBackslash) {
  v.DrawingDir = "C:\\";
  v.DirCommand = "dir C:\\*.dwg > c:\\$$$.DTA";
  Put("C:\\ONE.DWG", "drawing");
  CaptureDrawingList(console, dos, v);
  EXPECT_EQ(machine.Text(14, 4, 14), "Working on C: ");
  EXPECT_EQ(console.state().row, 16);
  EXPECT_EQ(v.DrawingList, std::vector<std::string>{"ONE"});
}

TEST_F(BatchTest, CaptureOfAPatternWithoutMatchesFailsWith62) {
  fs::create_directories(root_ / "ACAD" / "PROJECTS");
  EXPECT_EQ(ErrorOf([&] { CaptureDrawingList(console, dos, v); }), 62);
  EXPECT_TRUE(Exists(kListingFile));
}

TEST_F(BatchTest, CaptureShowsWhatTheListingLeftOutAtRow13) {
  v.DrawingDir = "C:\\";
  v.DirCommand = "dir C:\\*.dwg > c:\\$$$.DTA";
  Put("C:\\ONE.DWG", "drawing");
  std::ofstream(root_ / "Long name.dwg") << "drawing";
  console.SetColor(3, 0);
  CaptureDrawingList(console, dos, v);
  EXPECT_EQ(machine.Text(13, 4, 50), "1 matching file(s) left out: names DOS cannot hold");
  EXPECT_EQ(machine.At(13, 4).attr, 0x03);
  EXPECT_EQ(machine.Text(14, 4, 14), "Working on C: ");
  EXPECT_EQ(v.DrawingList, std::vector<std::string>{"ONE"});
}

TEST_F(BatchTest, CommandThatCannotRunFailsWith5AndHidesTheCursor) {
  v.DirCommand = "dir c:\\" + std::string(99, 'A') + "\\*.dwg > c:\\$$$.DTA";
  ASSERT_EQ(v.DirCommand.size(), 125u);
  EXPECT_EQ(ErrorOf([&] { CaptureDrawingList(console, dos, v); }), 5);
  EXPECT_EQ(machine.display.cursor_shape(), platform::CursorShape::kHidden);
  EXPECT_EQ(console.state().row, 13);
  EXPECT_EQ(console.state().col, 4);
  EXPECT_EQ(machine.Text(14, 4, 10), std::string(10, ' '));
}

}  // namespace
}  // namespace mirvadex::batch
