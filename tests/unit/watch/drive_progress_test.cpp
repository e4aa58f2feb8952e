// The night as the watch reads it from a real set on a scratch drive.
#include "watch/drive_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/per_drawing.h"
#include "console/console.h"
#include "fake_night.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace mirvadex::watch {
namespace {

namespace fs = std::filesystem;
using batch::Marker;
using State = batch::DrawingProgress::State;

TEST(DrawingStateOf, AStartedDrawingIsRunningOnlyWhileTheSetIsRun) {
  struct Case {
    State checked;
    std::string marker;
    bool running_mark;
    DrawingState watched;
  };
  for (const Case& c : {
           Case{State::kNotStarted, "C:\\ACAD\\LAYERS\\0001.TDO", true, DrawingState::kToDo},
           Case{State::kStopped, "C:\\ACAD\\LAYERS\\0001.RUN", true, DrawingState::kRunning},
           Case{State::kStopped, "C:\\ACAD\\LAYERS\\0001.RUN", false, DrawingState::kStopped},
           Case{State::kStopped, "C:\\ACAD\\LAYERS\\0001.STP", true, DrawingState::kStopped},
           Case{State::kSaved, "C:\\ACAD\\LAYERS\\0001.DON", true, DrawingState::kDone},
           Case{State::kNotSaved, "C:\\ACAD\\LAYERS\\0001.DON", false, DrawingState::kNotSaved},
           Case{State::kNoMarker, "C:\\ACAD\\LAYERS\\0001.TDO", true, DrawingState::kStopped},
       }) {
    batch::DrawingProgress drawing;
    drawing.state = c.checked;
    drawing.marker = c.marker;
    EXPECT_EQ(DrawingStateOf(drawing, c.running_mark), c.watched) << c.marker << " " << c.running_mark;
  }
}

class DriveProgressTest : public ::testing::Test {
 protected:
  DriveProgressTest() {
    fs::create_directories(root_.path() / "ACAD" / "PROJECTS");
    v_ = test_support::FinishedDialogue(batch::EndForm::kEnd);
    v_.DrawingList = {"PLAN1", "PLAN2", "PLAN3"};
    v_.Form = batch::RunForm::kPerDrawing;
    for (const auto& name : v_.DrawingList) Put("ACAD/PROJECTS/" + name + ".DWG", "AC1009\r\n");
    Put("$$$.DTA", "listing\r\n");
    platform::MemoryPc machine;
    console::Console console(machine.pc());
    batch::PerDrawingSet set = batch::PrepareDrawingScripts(dos_, v_);
    batch::WriteScriptFile(dos_, v_);
    batch::WritePerDrawingBatch(console, dos_, v_, set);
    // The scripts an hour old, so that a save shows however coarse the
    // host's times are.
    for (const auto& entry : fs::directory_iterator(root_.path() / "ACAD" / "LAYERS")) {
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    for (const auto& entry : fs::directory_iterator(root_.path() / "ACAD" / "PROJECTS")) {
      fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
  }
  void Put(const std::string& rel, std::string_view bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(root_.path() / rel, std::ios::binary | mode) << bytes;
  }
  // Drawing `n`'s marker moved to `to`, as the batch file's REN does.
  void Mark(int n, Marker to) {
    const fs::path folder = root_.path() / "ACAD" / "LAYERS";
    const std::string number = batch::DrawingNumber(static_cast<std::size_t>(n - 1), 3);
    for (const Marker marker : batch::kMarkers) {
      const fs::path path = folder / (number + std::string(batch::ExtensionOf(marker)));
      if (fs::exists(path)) fs::rename(path, folder / (number + std::string(batch::ExtensionOf(to))));
    }
  }
  std::vector<DrawingState> States(NightDrive& drive) {
    std::vector<DrawingState> states;
    for (const auto& drawing : drive.Read().drawings) states.push_back(drawing.state);
    return states;
  }

  static platform::DriveMap DriveC(const fs::path& root) {
    platform::DriveMap drives;
    drives.Map('C', root);
    return drives;
  }

  test_support::ScratchDirectory root_{"mirvadex-watch"};
  platform::Dos dos_{DriveC(root_.path())};
  batch::Variables v_;
};

TEST_F(DriveProgressTest, ReadsTheNightAsDosMovesTheMarkers) {
  using enum DrawingState;
  DriveProgress drive(dos_);
  EXPECT_EQ(drive.running_mark(), "C:\\ACAD\\LAYERS\\RUNNING.NOW");
  EXPECT_EQ(States(drive), (std::vector{kToDo, kToDo, kToDo}));
  EXPECT_EQ(drive.Read().drawings[1].drawing, "c:\\acad\\projects\\PLAN2.DWG");
  EXPECT_FALSE(drive.Read().running_mark);

  Put("ACAD/LAYERS/RUNNING.NOW", batch::kRunningText);
  Mark(1, Marker::kRunning);
  EXPECT_EQ(States(drive), (std::vector{kRunning, kToDo, kToDo}));
  EXPECT_TRUE(drive.Read().running_mark);

  Put("ACAD/PROJECTS/PLAN1.DWG", " saved\r\n", std::ios::app);
  Mark(1, Marker::kDone);
  Mark(2, Marker::kRunning);
  EXPECT_EQ(States(drive), (std::vector{kDone, kRunning, kToDo}));
  Mark(2, Marker::kDone);
  Mark(3, Marker::kRunning);
  EXPECT_EQ(States(drive), (std::vector{kDone, kNotSaved, kRunning}));

  // Its DOS ended, the watch takes the mark away: drawing 3 stopped.
  EXPECT_TRUE(drive.ClearRunningMark());
  EXPECT_FALSE(fs::exists(root_.path() / "ACAD" / "LAYERS" / "RUNNING.NOW"));
  EXPECT_EQ(States(drive), (std::vector{kDone, kNotSaved, kStopped}));
  EXPECT_FALSE(drive.ClearRunningMark());
}

}  // namespace
}  // namespace mirvadex::watch
