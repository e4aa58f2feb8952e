#include "batch/batch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/run_time_error.h"
#include "support/error_of.h"
#include "support/failing_files.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;
using test_support::ErrorOf;

// Each step on its own, as a run that begins with it: it resolves afresh
// the files it writes. A test of steps of one run passes them one RunFiles.
void CaptureDrawingList(console::Console& console, platform::Dos& dos, Variables& v) {
  RunFiles files;
  batch::CaptureDrawingList(console, dos, v, files);
}
void WriteScriptFile(platform::Dos& dos, Variables& v) {
  RunFiles files;
  batch::WriteScriptFile(dos, v, files);
}
void WriteBatchFile(console::Console& console, platform::Dos& dos, Variables& v) {
  RunFiles files;
  batch::WriteBatchFile(console, dos, v, files);
}

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const auto line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

// A scratch drive C with \ACAD in it, the variables of a finished dialogue
// and the in-memory screen.
class BatchTest : public testing::Test {
 protected:
  BatchTest() {
    fs::create_directories(root_ / "ACAD");
    v = test_support::FinishedDialogue(EndForm::kNoBak);
  }
  ~BatchTest() override { test_support::RemoveScratchDirectory(root_); }

  static fs::path MakeRoot() { return test_support::MakeScratchDirectory("mirvadex-batch"); }
  static platform::DriveMap Drives(const fs::path& root) {
    platform::DriveMap drives;
    drives.Map('C', root);
    return drives;
  }

  fs::path Host(std::string_view dos_path) const { return dos.Resolve(dos_path).host; }
  std::string Read(std::string_view dos_path) const {
    std::ifstream in(Host(dos_path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Put(std::string_view dos_path, std::string_view bytes) {
    std::ofstream(Host(dos_path), std::ios::binary) << bytes;
  }
  void PutListing() { Put(kListingFile, "listing\r\n"); }
  bool Exists(std::string_view dos_path) const { return fs::exists(Host(dos_path)); }
  std::string Script() { return Read(v.ScriptPath); }

  const fs::path root_ = MakeRoot();
  platform::Dos dos{Drives(root_)};
  platform::MemoryPc machine;
  console::Console console{machine.pc()};
  Variables v;
};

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
  fs::create_symlink(root_ / "DUDU.BAT", root_ / "LINK.SCR");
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
  Put(kBatchFile, "batch");
  v.ScriptPath = "C:\\LINK.SCR";
  EXPECT_EQ(ErrorOf([&] { WriteScriptFile(dos, v); }), 70);
  EXPECT_EQ(Read(kBatchFile), "batch");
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

// The script, the batch file and the listing file as host links: onto a
// drawing of the captured list each is refused (70) before anything is
// written; onto another file of the drive it is written through, as DOS on
// that drive would; a directory is no file (75). A second name of a drawing
// (a hard link) is replaced as a name, and the drawing keeps its content.
TEST_F(BatchTest, AFileOfTheRunIsNeverWrittenOverACapturedDrawing) {
  enum class Written { kScript, kBatchFile, kListing };
  struct Case {
    Written file;
    std::string_view leads_to;  // from the drive's root; "" for a second name of PLAN1.DWG
    int error;
  };
  const Case cases[] = {
      {Written::kScript, "ACAD/PROJECTS/PLAN1.DWG", 70},
      {Written::kBatchFile, "ACAD/PROJECTS/PLAN2.DWG", 70},
      {Written::kListing, "ACAD/PROJECTS/PLAN1.DWG", 70},
      {Written::kScript, "", 0},
      {Written::kBatchFile, "", 0},
      {Written::kScript, "ACAD/OTHER.TXT", 0},
      {Written::kBatchFile, "ACAD/OTHER.TXT", 0},
      {Written::kListing, "ACAD/OTHER.TXT", 0},
      {Written::kScript, "ACAD/PROJECTS/SUB", 75},
      {Written::kBatchFile, "ACAD/PROJECTS/SUB", 75},
      {Written::kListing, "ACAD/PROJECTS/SUB", 75},
      {Written::kScript, "ACAD/P2.DAT", 70},  // what the drawing PLAN2.DWG is a link to
  };
  fs::create_directories(root_ / "ACAD/PROJECTS/SUB");
  fs::create_symlink(root_ / "ACAD/P2.DAT", root_ / "ACAD/PROJECTS/PLAN2.DWG");
  for (const auto& c : cases) {
    const fs::path entry = root_ / (c.file == Written::kScript    ? "ACAD/LAYERS.SCR"
                                    : c.file == Written::kListing ? "$$$.DTA"
                                                                  : "DUDU.BAT");
    SCOPED_TRACE(entry.filename().string() + " -> " + std::string(c.leads_to));
    Put("C:\\ACAD\\PROJECTS\\PLAN1.DWG", "drawing 1");
    Put("C:\\ACAD\\P2.DAT", "drawing 2");
    Put("C:\\ACAD\\OTHER.TXT", "other");
    if (c.leads_to.empty()) {
      fs::create_hard_link(root_ / "ACAD/PROJECTS/PLAN1.DWG", entry);
    } else {
      fs::create_symlink(root_ / c.leads_to, entry);
    }
    const int error = ErrorOf([&] {
      RunFiles files;
      CaptureDrawingList(console, dos, v, files);
      WriteScriptFile(dos, v, files);
      if (c.file == Written::kBatchFile) WriteBatchFile(console, dos, v, files);
    });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Read("C:\\ACAD\\PROJECTS\\PLAN1.DWG"), "drawing 1");
    EXPECT_EQ(Read("C:\\ACAD\\PROJECTS\\PLAN2.DWG"), "drawing 2");
    // A finished run deletes the listing: the link, never what it leads to.
    const bool deleted = c.file == Written::kListing && c.error == 0;
    EXPECT_EQ(fs::is_symlink(entry), !c.leads_to.empty() && !deleted);
    if (c.error == 0 && !c.leads_to.empty()) {
      EXPECT_NE(Read("C:\\ACAD\\OTHER.TXT"), "other");
    }
    if (c.error == 70 && c.file != Written::kScript) {
      EXPECT_FALSE(fs::exists(root_ / "ACAD/LAYERS.SCR"));
    }
    fs::remove(entry);
    for (const char* file : {"ACAD/LAYERS.SCR", "DUDU.BAT", "$$$.DTA"}) fs::remove(root_ / file);
  }
}

// Nor over a drawing that the listing did not capture (another folder,
// another pattern), known by its name, by the drawing beside a backup, or by
// how it begins: 70 before anything is written. A backup without its
// drawing, and any other file, are written through.
TEST_F(BatchTest, AFileOfTheRunIsNeverWrittenOverAnyDrawing) {
  fs::create_directories(root_ / "ACAD/PROJECTS");
  fs::create_directories(root_ / "OTHER");
  Put("C:\\ACAD\\PROJECTS\\PLAN1.DWG", "drawing 1");
  const std::pair<std::string_view, int> targets[] = {
      {"site.dwg", 70}, {"SITE.BAK", 70}, {"R14.DAT", 70}, {"OLD.BAK", 0}, {"NOTES.TXT", 0}};
  for (const std::string_view written : {"$$$.DTA", "ACAD/LAYERS.SCR", "DUDU.BAT"}) {
    for (const auto& [target, error] : targets) {
      SCOPED_TRACE(std::string(written) + " -> " + std::string(target));
      const std::string before = "AC1014 drawing " + std::string(target);
      for (const std::string_view file : {"site.dwg", "SITE.BAK", "OLD.BAK", "NOTES.TXT"})
        std::ofstream(root_ / "OTHER" / file, std::ios::binary) << "not a drawing's start";
      std::ofstream(root_ / "OTHER/R14.DAT", std::ios::binary) << before;
      fs::create_symlink(root_ / "OTHER" / target, root_ / written);
      const std::string old = Read("C:\\OTHER\\" + std::string(target));
      EXPECT_EQ(ErrorOf([&] {
                  RunFiles files;
                  CaptureDrawingList(console, dos, v, files);
                  WriteScriptFile(dos, v, files);
                  WriteBatchFile(console, dos, v, files);
                }),
                error);
      EXPECT_EQ(Read("C:\\OTHER\\" + std::string(target)) == old, error != 0);
      for (const char* file : {"ACAD/LAYERS.SCR", "DUDU.BAT", "$$$.DTA"}) fs::remove(root_ / file);
    }
  }
}

// The same with /S for a drawing in a subfolder, reached through a link.
TEST_F(BatchTest, AFileOfTheRunIsNeverWrittenOverASubfolderDrawing) {
  const std::pair<std::string_view, int> cases[] = {
      {"ACAD/LAYERS.SCR", 70}, {"DUDU.BAT", 70}, {"$$$.DTA", 70}, {"ACAD/OTHER.LNK", 0}};
  fs::create_directories(root_ / "ACAD/PROJECTS/JOB1/SITE");
  v.Subfolders = true;
  v.DirCommand = "dir c:\\acad\\projects\\*.dwg /S > c:\\$$$.DTA";
  for (const auto& [written, error] : cases) {
    SCOPED_TRACE(std::string(written));
    Put("C:\\ACAD\\PROJECTS\\JOB1\\SITE\\PLAN3.DWG", "drawing 3");
    fs::create_symlink(root_ / "ACAD/PROJECTS/JOB1/SITE/PLAN3.DWG", root_ / written);
    if (error == 0) v.ScriptPath = "C:\\ACAD\\OTHER.SCR";
    EXPECT_EQ(ErrorOf([&] {
                RunFiles files;
                CaptureDrawingList(console, dos, v, files);
                WriteScriptFile(dos, v, files);
                WriteBatchFile(console, dos, v, files);
              }),
              error);
    EXPECT_EQ(Read("C:\\ACAD\\PROJECTS\\JOB1\\SITE\\PLAN3.DWG"), "drawing 3");
    for (const char* file : {"ACAD/LAYERS.SCR", "DUDU.BAT", "$$$.DTA", "ACAD/OTHER.LNK"})
      fs::remove(root_ / file);
  }
}

TEST_F(BatchTest, DiskFullLeavesTheOldScriptAndTheListing) {
  Put(v.ScriptPath, "old script\r\n");
  PutListing();
  platform::Dos full{Drives(root_), test_support::FailWrites({.after_bytes = 100, .host_errno = ENOSPC})};
  EXPECT_EQ(ErrorOf([&] { WriteScriptFile(full, v); }), 61);
  EXPECT_EQ(Script(), "old script\r\n");
  EXPECT_TRUE(Exists(kListingFile));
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

// Another run holds drive C: this one says so at row 13 until it may go on.
// The other run lets go when this one shows that it waits, or after a
// deadline, so that a lock that does not hold fails here and soon.
TEST_F(BatchTest, ASecondRunOnTheDriveWaitsForTheListingFile) {
  platform::Dos other{Drives(root_)};
  auto held = std::make_optional(HoldListingFile(console, other));
  EXPECT_FALSE(dos.TryLockDrive('C'));
  std::atomic<bool> waited{false};
  std::thread release([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!waited && std::chrono::steady_clock::now() < deadline) {
      waited = machine.Text(13, 4, 7) == "Waiting";
      std::this_thread::yield();
    }
    held.reset();
  });
  { const auto mine = HoldListingFile(console, dos); }
  release.join();
  EXPECT_TRUE(waited) << "the second run took the drive without waiting for the first";
  EXPECT_TRUE(machine.Text(13, 4, 60).find_first_not_of(' ') == std::string::npos);
  EXPECT_TRUE(dos.TryLockDrive('C'));
}

// Ctrl-C or Ctrl-Break while the drive is held ends the run as at a prompt:
// nothing is listed or written, and other keys do not end the wait.
TEST_F(BatchTest, ABreakEndsTheWaitForTheDrive) {
  for (const platform::Key key : {platform::Key::Char(3), platform::Key::Break()}) {
    platform::Dos other{Drives(root_)};
    const auto held = HoldListingFile(console, other);
    machine.keys.Type("x\x1b");
    machine.keys.Push(key);
    machine.keys.TypeAfterFlush("");
    machine.keys.TypeAfterFlush(" ");  // the key that returns to the system
    try {
      const auto mine = HoldListingFile(console, dos);
      ADD_FAILURE() << "the wait went on";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.status(), 0);
    }
    EXPECT_EQ(machine.Text(14, 4, 51), "Ctrl-C or Ctrl-Break ends this run, writing nothing");
    EXPECT_EQ(machine.Text(14, 55, 7), "*Break*");
    EXPECT_EQ(machine.Text(15, 1, 31), "Hit any key to return to system");
    EXPECT_EQ(machine.keys.size(), 0u);
    EXPECT_TRUE(fs::is_empty(root_ / "ACAD"));
    EXPECT_FALSE(Exists(kListingFile));
    EXPECT_FALSE(Exists(kBatchFile));
  }
}

// Host files that note, at each removal, whether another run would find the
// drive held.
class LockWatchingFiles final : public platform::PosixHostFiles {
 public:
  explicit LockWatchingFiles(fs::path root) : root_(std::move(root)) {}
  void Delete(const fs::path& entry, const fs::path& real) const override {
    held_at_removal.push_back(!platform::PosixHostFiles().LockRoot(root_, false).has_value());
    PosixHostFiles::Delete(entry, real);
  }
  mutable std::vector<bool> held_at_removal;

 private:
  fs::path root_;
};

// However the run goes once its listing is written (no drawing matches, the
// script refused or its directory missing, or a good run), the listing file
// is gone when the drive is let go, removed once and while it was held. A
// file that stood there and was not written anew is not the run's to remove.
TEST_F(BatchTest, TheListingIsRemovedOnEveryWayOutWhileTheDriveIsHeld) {
  fs::create_directories(root_ / "ACAD/PROJECTS");
  std::ofstream(root_ / "ACAD/PROJECTS/PLAN1.DWG") << "AC1009";
  auto files = std::make_unique<LockWatchingFiles>(root_);
  const LockWatchingFiles& watched = *files;
  platform::Dos run{Drives(root_), std::move(files)};
  const auto steps = [&] {
    const auto listing = HoldListingFile(console, run);
    CaptureDrawingList(console, run, v);
    WriteScriptFile(run, v);
  };
  struct Case {
    const char* what;
    const char* pattern;
    const char* script;
    int error;
  };
  for (const Case& c : {Case{"a good run", "*.dwg", "C:\\ACAD\\LAYERS.SCR", 0},
                        Case{"no drawing matches", "zz*.dwg", "C:\\ACAD\\LAYERS.SCR", 62},
                        Case{"the script in the listing's place", "*.dwg", "C:\\$$$.DTA", 70},
                        Case{"the script's directory missing", "*.dwg", "C:\\NOPE\\X.SCR", 76}}) {
    watched.held_at_removal.clear();
    v.DirCommand = std::string("dir c:\\acad\\projects\\") + c.pattern + " > c:\\$$$.DTA";
    v.ScriptPath = c.script;
    EXPECT_EQ(ErrorOf(steps), c.error) << c.what;
    EXPECT_FALSE(fs::exists(root_ / "$$$.DTA")) << c.what;
    EXPECT_EQ(watched.held_at_removal, std::vector<bool>{true}) << c.what;
  }
  fs::create_symlink(root_ / "ACAD/PROJECTS/PLAN1.DWG", root_ / "$$$.DTA");
  v.ScriptPath = "C:\\ACAD\\LAYERS.SCR";
  EXPECT_EQ(ErrorOf(steps), 70) << "the listing is never written over a drawing it lists";
  EXPECT_TRUE(fs::is_symlink(root_ / "$$$.DTA"));
  EXPECT_EQ(Read("C:\\ACAD\\PROJECTS\\PLAN1.DWG"), "AC1009");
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
