// The batch steps over what the portable tests cannot make: host links and
// hard links (std::filesystem makes none on Windows) onto the drawings the
// run must not write over, a disk that fills (the POSIX host's failing
// writes), and a second run on the drive, which a flock keeps out even in
// the same process, where a Windows mutex lets its owner thread in again.
#include "batch/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "../batch_fixture.h"
#include "platform/dos/posix/posix_files.h"
#include "platform/run_time_error.h"
#include "support/deadline.h"
#include "support/error_of.h"
#include "support/failing_files.h"

namespace mirvadex::batch {
namespace {

using test_support::ErrorOf;

// The script never takes the place of the batch file through a link.
TEST_F(BatchTest, TheScriptNeverReplacesTheBatchFileThroughALink) {
  fs::create_symlink(root_ / "DUDU.BAT", root_ / "LINK.SCR");
  PutListing();
  Put(kBatchFile, "batch");
  v.ScriptPath = "C:\\LINK.SCR";
  EXPECT_EQ(ErrorOf([&] { WriteScriptFile(dos, v); }), 70);
  EXPECT_EQ(Read(kBatchFile), "batch");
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

// Another run holds drive C: this one says so at row 13 until it may go on.
// The other run lets go when this one shows that it waits, or after a
// deadline, so that a lock that does not hold fails here and soon.
TEST_F(BatchTest, ASecondRunOnTheDriveWaitsForTheListingFile) {
  const test_support::Deadline hang_guard(std::chrono::seconds(20), "the second run's wait for drive C");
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
  const test_support::Deadline hang_guard(std::chrono::seconds(20), "a break during the wait for drive C");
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

}  // namespace
}  // namespace mirvadex::batch
