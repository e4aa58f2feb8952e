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

TEST(DrawingStateOf, WhatIsNeitherToDoNorRunningCountsAsStopped) {
  struct Case {
    State checked;
    DrawingState watched;
  };
  for (const Case& c : {
           Case{State::kNotStarted, DrawingState::kToDo},
           Case{State::kRunning, DrawingState::kRunning},
           Case{State::kStopped, DrawingState::kStopped},
           Case{State::kSaved, DrawingState::kDone},
           Case{State::kNotSaved, DrawingState::kNotSaved},
           Case{State::kNoMarker, DrawingState::kStopped},
           Case{State::kFinding, DrawingState::kStopped},
       }) {
    batch::DrawingProgress drawing;
    drawing.state = c.checked;
    EXPECT_EQ(DrawingStateOf(drawing), c.watched) << static_cast<int>(c.checked);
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
