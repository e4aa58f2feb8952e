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
#include "platform/run_time_error.h"
#include "support/error_of.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/printers.h"
#include "support/scratch.h"

#ifndef _WIN32
#include <cerrno>

#include "support/failing_files.h"
#endif

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;
using platform::ErrorNumber;
using test_support::ErrorOf;

// A scratch drive C with \ACAD and the drawings of a finished dialogue.
class PerDrawingTest : public testing::Test {
 protected:
  PerDrawingTest() {
    fs::create_directories(root_ / "ACAD" / "PROJECTS");
    drives_.Map('C', root_);
    v = test_support::FinishedDialogue(EndForm::kNoBak);
    v.Form = RunForm::kPerDrawing;
    Put("$$$.DTA", "listing\r\n");
  }
  ~PerDrawingTest() override { test_support::RemoveScratchDirectory(root_); }

  static fs::path MakeRoot() { return test_support::MakeScratchDirectory("mirvadex-per-drawing"); }
  void Put(std::string_view rel, std::string_view bytes) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  std::string Read(std::string_view rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Drawing `number`'s marker moved to `state`, as the batch file's REN does.
  void Mark(const std::string& number, Marker state) {
    for (const Marker marker : kMarkers)
      fs::remove(root_ / "ACAD" / "LAYERS" / (number + std::string(ExtensionOf(marker))));
    Put("ACAD/LAYERS/" + number + std::string(ExtensionOf(state)), kMarkerText);
  }
  // The run's writing steps, in the order the main sequence takes them.
  void WriteSet(platform::Dos& dos) {
    PerDrawingSet set = PrepareDrawingScripts(dos, v);
    WriteScriptFile(dos, v);
    WritePerDrawingBatch(console_, dos, v, set);
    Put("$$$.DTA", "listing\r\n");  // for the next run
  }
  void WriteSet() {
    platform::Dos dos(drives_);
    WriteSet(dos);
  }
  // Every entry under the root with its bytes, hidden ones included.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      files[fs::relative(entry.path(), root_).generic_string()] =
          entry.is_regular_file() ? Read(fs::relative(entry.path(), root_).string()) : "<dir>";
    }
    return files;
  }

  const fs::path root_ = MakeRoot();
  platform::DriveMap drives_;
  platform::MemoryPc machine_;
  console::Console console_{machine_.pc()};
  Variables v;
};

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
  Put("ACAD/LAYERS/RUNNING.NOW", kRunningText);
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

// The Windows build's std::filesystem cannot set a directory's time, which
// this fixture needs.
#ifndef _WIN32
TEST_F(PerDrawingTest, WhatAKilledRunWasBuildingIsRemovedOnceItIsOld) {
  Put("ACAD/.mirvadex-setabc123/0001.SCR", "killed\r\n");
  Put("ACAD/.mirvadex-setdef456/0001.SCR", "being written\r\n");
  Put("ACAD/.mirvadex-settoolong/0001.SCR", "not ours\r\n");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(root_ / "ACAD" / ".mirvadex-setabc123", long_ago);
  fs::last_write_time(root_ / "ACAD" / ".mirvadex-settoolong", long_ago);
  WriteSet();
  EXPECT_FALSE(fs::exists(root_ / "ACAD" / ".mirvadex-setabc123"));
  EXPECT_TRUE(fs::exists(root_ / "ACAD" / ".mirvadex-setdef456"));
  EXPECT_TRUE(fs::exists(root_ / "ACAD" / ".mirvadex-settoolong"));
}
#endif

TEST_F(PerDrawingTest, NothingChangesWhenTheFolderIsNotAnEarlierSet) {
  struct Case {
    const char* what;
    const char* rel;  // what stands at the folder's place, or inside it
    int error;
  };
  for (const Case& c :
       {Case{"a file of the folder's name", "ACAD/LAYERS", 58},
        Case{"a folder of drawings", "ACAD/LAYERS/PLAN1.DWG", 58},
        Case{"a folder with another file", "ACAD/LAYERS/0001.BAK", 58},
        Case{"a folder with a file named almost like a stamp", "ACAD/LAYERS/LAYERS.SET", 58}}) {
    fs::remove_all(root_ / "ACAD" / "LAYERS");
    Put(c.rel, "the user's");
    Put("DUDU.BAT", "old batch\r\n");
    const auto before = Snapshot();
    platform::Dos dos(drives_);
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), c.error) << c.what;
    auto after = Snapshot();
    EXPECT_EQ(after, before) << c.what;
  }
}

#ifndef _WIN32
TEST_F(PerDrawingTest, AFailurePartWayLeavesTheOldSetWhole) {
  WriteSet();
  Mark("0001", Marker::kDone);
  const auto before = Snapshot();
  v.DrawingList = {"A", "B", "C", "D", "E", "F"};
  {
    // The disk fills up while the drawings' scripts are written.
    platform::Dos dos(drives_, test_support::FailWrites({300, ENOSPC, 0}));
    EXPECT_EQ(ErrorOf([&] { WriteSet(dos); }), platform::ToInt(ErrorNumber::kDiskFull));
  }
  EXPECT_EQ(Snapshot(), before);
  {
    // The batch file is the last to be replaced: when that fails, the new
    // folder goes and the old one comes back.
    platform::Dos dos(drives_, test_support::FailWrites({1 << 20, 0, EIO}));
    PerDrawingSet set = PrepareDrawingScripts(dos, v);
    EXPECT_EQ(ErrorOf([&] { WritePerDrawingBatch(console_, dos, v, set); }),
              platform::ToInt(ErrorNumber::kDeviceIoError));
  }
  EXPECT_EQ(Snapshot(), before);
}
#endif

}  // namespace
}  // namespace mirvadex::batch
