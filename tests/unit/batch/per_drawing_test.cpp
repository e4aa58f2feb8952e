#include "batch/per_drawing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/generation.h"
#include "batch/preflight.h"
#include "batch/set_swap.h"
#include "per_drawing_fixture.h"
#include "platform/run_time_error.h"
#include "support/error_of.h"
#include "support/faulty_files.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/printers.h"
#include "support/scratch.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;
using platform::ErrorNumber;
using test_support::ErrorOf;

TEST_F(PerDrawingTest, EachDrawingsScriptIsItsBlockOfTheWholeRunAndTheClosingLine) {
  for (const EndForm form : {EndForm::kEnd, EndForm::kNoBak, EndForm::kClean}) {
    v.EndOption = form;
    WriteSet();
    const std::string whole = Read("ACAD/LAYERS.SCR");
    const std::string first = Read("ACAD/LAYERS/0001.SCR");
    const std::string second = Read("ACAD/LAYERS/0002.SCR");
    ASSERT_TRUE(first.ends_with("\r\n0\r\n")) << testing::PrintToString(form);
    ASSERT_TRUE(second.ends_with("\r\n0\r\n")) << testing::PrintToString(form);
    EXPECT_NE(first.find("c:\\acad\\projects\\PLAN1\r\n"), std::string::npos) << testing::PrintToString(form);
    // Each script ends with the closing line, the three bytes "0\r\n". Taking them off the first
    // script and adding the second gives block 1, block 2 and one closing line, which is the whole
    // run. The assertions above make sure that there are three bytes to take off.
    EXPECT_EQ(first.substr(0, first.size() - 3) + second, whole) << testing::PrintToString(form);
  }
  EXPECT_EQ(fs::file_size(root_ / "ACAD" / "LAYERS.SCR"), 317u);  // the whole run's script, as ever
}

// The folder holds each drawing's script and its marker "to do", and the
// stamp whose ID the batch file checks before it moves any marker.
TEST_F(PerDrawingTest, TheSetIsItsScriptsMarkersStampAndBatchFile) {
  WriteSet();
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(root_ / "ACAD" / "LAYERS"))
    entries[entry.path().filename().string()] = Read("ACAD/LAYERS/" + entry.path().filename().string());
  ASSERT_EQ(entries.size(), 5u);
  const std::string stamp = entries.rbegin()->first;  // letters sort after digits
  const std::string id = stamp.substr(0, stamp.find('.'));
  EXPECT_TRUE(IsStamp(stamp, entries.rbegin()->second)) << stamp;
  EXPECT_EQ(entries["0001.TDO"], kMarkerText);
  EXPECT_EQ(entries["0002.TDO"], kMarkerText);
  EXPECT_EQ(entries["0002.SCR"], DrawingScript(v, "PLAN2"));
  EXPECT_EQ(Read("DUDU.BAT"), PerDrawingBatch("C:\\ACAD\\LAYERS", id, 2));

  // Each set has an ID of its own.
  WriteSet();
  const auto set = ReadSetBatch(Read("DUDU.BAT"));
  ASSERT_TRUE(set);
  EXPECT_NE(set->id, id);
  EXPECT_TRUE(fs::exists(root_ / "ACAD" / "LAYERS" / StampName(set->id)));
}

TEST_F(PerDrawingTest, ANewRunReplacesTheOldSetMarkersAndAll) {
  v.DrawingList = {"A", "B", "C"};
  WriteSet();
  Mark("0001", Marker::kDone);
  Mark("0002", Marker::kStopped);
  Mark("0003", Marker::kRunning);
  // A set of the earlier form, whose markers DOS wrote, is one too.
  Put("ACAD/LAYERS/0004.DON", kEarlierDoneText);
  v.DrawingList = {"PLAN1", "PLAN2"};
  WriteSet();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_ / "ACAD" / "LAYERS"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"0001.SCR", "0001.TDO", "0002.SCR", "0002.TDO"}));
  EXPECT_TRUE(names[4].ends_with(".SET"));
  for (const auto& entry : fs::directory_iterator(root_ / "ACAD"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// A folder is replaced only when it is a set of this program's: its stamp,
// or the folder an earlier form of the batch file names, and nothing in it
// but a set's entries. Anything else is refused (58) and left as it was.
TEST_F(PerDrawingTest, OnlyASetOfThisProgramsIsReplaced) {
  // The earlier form of the batch file, its set in `folder`.
  const auto earlier = [](const std::string& folder) {
    return "echo off\r\ncls\r\necho Mirvadex in Progress, Standby...\r\nCD\\ACAD\r\nIF NOT EXIST " + folder +
           "\\0001.DON ACAD ACAD " + folder + "\\0001.SCR\r\nECHO done>" + folder + "\\0001.DON\r\n";
  };
  const std::string stamp = StampName("ABCD1234");
  // A stamp's name over bytes of the user's.
  const std::string forged = "ACAD/LAYERS/" + StampName("WXYZ5678");
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // files, or directories where they end in "/"
    std::string batch;
    int error;
  };
  const Case cases[] = {
      {"a file of the folder's name", {"ACAD/LAYERS"}, "old batch\r\n", 58},
      {"a folder of drawings", {"ACAD/LAYERS/PLAN1.DWG"}, "old batch\r\n", 58},
      {"a folder with another file", {"ACAD/LAYERS/0001.BAK"}, "old batch\r\n", 58},
      {"a file named almost like a stamp", {"ACAD/LAYERS/LAYERS.SET"}, "old batch\r\n", 58},
      {"a user's folder of numbered scripts",
       {"ACAD/LAYERS/0001.SCR", "ACAD/LAYERS/0001.DON"},
       "old batch\r\n",
       58},
      {"the same, an earlier batch file's set",
       {"ACAD/LAYERS/0001.SCR", "ACAD/LAYERS/0001.DON"},
       earlier("C:\\ACAD\\LAYERS"),
       0},
      {"the same, when the earlier batch file's set is another folder",
       {"ACAD/LAYERS/0001.SCR", "ACAD/LAYERS/0001.DON"},
       earlier("C:\\ACAD\\OTHER"),
       58},
      {"a set that holds a drawing too",
       {"ACAD/LAYERS/0001.SCR", "ACAD/LAYERS/" + stamp, "ACAD/LAYERS/PLAN1.DWG"},
       "old batch\r\n",
       58},
      {"a set with a folder named like a marker",
       {"ACAD/LAYERS/" + stamp, "ACAD/LAYERS/0001.DON/"},
       "old batch\r\n",
       58},
      {"a folder with a stamp's name of other bytes", {"ACAD/LAYERS/0001.SCR", forged}, "old batch\r\n", 58},
      {"a set by its stamp", {"ACAD/LAYERS/0001.SCR", "ACAD/LAYERS/" + stamp}, "old batch\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "ACAD" / "LAYERS");
    for (const std::string& entry : c.entries) {
      if (entry.ends_with('/')) {
        fs::create_directories(root_ / entry);
      } else {
        Put(entry, entry.ends_with(".SET") && entry != forged ? StampText("ABCD1234") : "the user's");
      }
    }
    Put("DUDU.BAT", c.batch);
    const auto before = Snapshot();
    platform::Dos dos(drives_);
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), c.error);
    if (c.error != 0) {
      EXPECT_EQ(Snapshot(), before);
    } else {
      EXPECT_FALSE(fs::exists(root_ / "ACAD/LAYERS/0001.DON"));
    }
    Put("$$$.DTA", "listing\r\n");
  }
}

// The set, the whole run's script and the batch file, as a run finds them
// and has to leave them when it does not complete: the listing aside.
class SwapTest : public PerDrawingTest {
 protected:
  SwapTest() {
    v.DrawingList = {"A", "B", "C"};
    WriteSet();
    Mark("0001", Marker::kDone);
    v.DrawingList = {"PLAN1", "PLAN2"};
  }
  std::map<std::string, std::string> Set() const {
    auto files = Snapshot();
    files.erase("$$$.DTA");
    return files;
  }
};

// DOS running the set is refused (55) by both forms, before anything is
// written and once more when the batch file is to take its place.
TEST_F(SwapTest, ASetThatDosIsRunningIsNeverReplaced) {
  const auto before = [&] {
    Put("ACAD/LAYERS/RUNNING.NOW", kRunningText);
    return Set();
  }();
  for (const RunForm form : {RunForm::kPerDrawing, RunForm::kWholeRun}) {
    SCOPED_TRACE(testing::PrintToString(form));
    v.Form = form;
    platform::Dos dos(drives_);
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), 55);
    EXPECT_EQ(Set(), before);
    // Started between the script and the batch file.
    fs::remove(root_ / "ACAD/LAYERS/RUNNING.NOW");
    {
      Generation run(console_, dos, v);
      run.WriteScriptFile();
      Put("ACAD/LAYERS/RUNNING.NOW", kRunningText);
      EXPECT_EQ(ErrorOf([&] { run.WriteBatchFile(); }), 55);
    }
    if (form == RunForm::kPerDrawing) {
      EXPECT_EQ(Set(), before);
    }
    EXPECT_EQ(Read("DUDU.BAT"), before.at("DUDU.BAT"));
    Put("$$$.DTA", "listing\r\n");
  }
  platform::Dos dos(drives_);
  const auto running = SetBeingRun(dos, SetRunBy(dos));
  ASSERT_TRUE(running);
  EXPECT_EQ(running->folder, "C:\\ACAD\\LAYERS");
  const std::string message = RunningSetMessage(*running);
  EXPECT_NE(message.find("C:\\ACAD\\LAYERS that C:\\DUDU.BAT starts, since 2"), std::string::npos) << message;
  const auto mark = (root_ / "ACAD" / "LAYERS" / "RUNNING.NOW").u8string();
  EXPECT_NE(message.find("remove " + std::string(mark.begin(), mark.end())), std::string::npos) << message;
  // Whatever stands under the mark's name is one: DOSBox's IF EXIST finds a directory.
  fs::remove(root_ / "ACAD/LAYERS/RUNNING.NOW");
  fs::create_directory(root_ / "ACAD/LAYERS/RUNNING.NOW");
  EXPECT_TRUE(SetBeingRun(dos, SetRunBy(dos)));
}

// Failures without a kill, where the disk gives them: the old script, folder
// and batch file are all still the old ones.
TEST_F(SwapTest, AFailureOfAnyOfTheThreeLeavesTheOldOnes) {
  using test_support::FailAt;
  using test_support::FileOp;
  struct Case {
    const char* what;
    test_support::PlantedFault fault;
    int error;
  };
  const Case cases[] = {
      {"a full disk at C:\\DUDU.BAT", FailAt(ErrorNumber::kDiskFull, 1, FileOp::kWrite, "DUDU.BAT"), 61},
      {"an I/O error as the old folder goes aside",
       FailAt(ErrorNumber::kDeviceIoError, 1, FileOp::kRename, "LAYERS"), 57},
      {"refused as the new folder comes in",
       FailAt(ErrorNumber::kPathFileAccessError, 1, FileOp::kRename, ".mirvadex-new-LAYERS"), 75},
      {"an I/O error as the old script goes aside",
       FailAt(ErrorNumber::kDeviceIoError, 1, FileOp::kRename, "LAYERS.SCR"), 57},
      {"refused as the batch file comes in",
       FailAt(ErrorNumber::kPathFileAccessError, 1, FileOp::kRename, "DUDU.BAT"), 75},
      {"an I/O error flushing the new folder",
       FailAt(ErrorNumber::kDeviceIoError, 1, FileOp::kFlush, ".mirvadex-new-LAYERS"), 57},
  };
  const auto before = Set();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::Dos dos(drives_, std::make_unique<test_support::FaultyFiles>(c.fault));
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), c.error);
    EXPECT_EQ(Set(), before);
    Put("$$$.DTA", "listing\r\n");
  }
  fs::permissions(root_ / "DUDU.BAT",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  {
    platform::Dos dos(drives_);
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), 70);
  }
  fs::permissions(root_ / "DUDU.BAT", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Set(), before);
}

// When only the removal of what waited aside fails, the new set stands;
// --check tells what is left and the next run removes it.
TEST_F(SwapTest, WhatWaitsAsideAfterTheNewSetStandsIsRemovedByTheNextRun) {
  {
    platform::Dos dos(
        drives_, std::make_unique<test_support::FaultyFiles>(test_support::FailAt(
                     ErrorNumber::kDeviceIoError, 1, test_support::FileOp::kRemove, ".mirvadex-old-LAYERS")));
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), 0);
  }
  const auto set = ReadSetBatch(Read("DUDU.BAT"));
  ASSERT_TRUE(set);
  EXPECT_TRUE(fs::exists(root_ / "ACAD/LAYERS" / StampName(set->id)));
  EXPECT_TRUE(fs::exists(root_ / "ACAD/.mirvadex-old-LAYERS/0001.DON"));
  platform::Dos dos(drives_);
  const auto report = CheckBatchRun(dos);
  ASSERT_FALSE(report.findings.empty());
  EXPECT_EQ(report.findings[0],
            "C:\\ACAD\\LAYERS: its replacement by set " + set->id +
                " was interrupted; the next mirvadex run finishes it, removing the old set "
                "that waits hidden beside it");
  WriteSet(dos);
  for (const auto& entry : fs::directory_iterator(root_ / "ACAD"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

}  // namespace
}  // namespace mirvadex::batch
