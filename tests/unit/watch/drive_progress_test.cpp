// The night as the watch reads it from a real set on a scratch drive.
#include "watch/drive_progress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/file_formats.h"
#include "fake_night.h"
#include "scratch_set.h"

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

class DriveProgressTest : public testing::ScratchSet {};

TEST_F(DriveProgressTest, ReadsTheNightAsDosMovesTheMarkers) {
  using enum DrawingState;
  DriveProgress drive(dos_);
  EXPECT_EQ(drive.running_mark(), "C:\\ACAD\\LAYERS\\RUNNING.NOW");
  EXPECT_EQ(States(drive), (std::vector{kToDo, kToDo, kToDo}));
  EXPECT_EQ(drive.Read().drawings[1].drawing, "c:\\acad\\projects\\PLAN2.DWG");
  EXPECT_FALSE(drive.Read().running_mark);

  Put("ACAD/LAYERS/RUNNING.NOW", std::string(batch::kRunningText));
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
