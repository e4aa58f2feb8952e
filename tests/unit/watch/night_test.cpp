// The watch of a night against a model of DOS running C:\DUDU, in
// simulated time: hangs, restarts, commands that end early or never start,
// the restart limit and Ctrl-C.
#include "watch/night.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_night.h"

namespace mirvadex::watch {
namespace {

using namespace std::chrono_literals;
using testing::FakeCommand;
using testing::FakeDrawing;
using testing::FakeNight;
using testing::RecordedOutput;
using Marker = FakeNight::Marker;

constexpr Seconds kLimit = 60s;

struct Watched {
  NightEnd end;
  int restarts;
};

Watched Watch(FakeNight& night, RecordedOutput& output, Seconds limit = kLimit) {
  Night watch(night, night, output, {{limit, {"dosbox", "-c", "DUDU"}}, "out.txt", "C:\\DUDU.OUT"});
  const NightEnd end = watch.Run();
  EXPECT_FALSE(night.mark_cleared_under_dos) << output.All();
  return {end, watch.restarts()};
}

std::vector<Marker> Markers(const FakeNight& night) {
  std::vector<Marker> markers;
  for (const auto& entry : night.entries) markers.push_back(entry.marker);
  return markers;
}

TEST(Night, AHungDrawingIsEndedAndTheCommandStartedAgainGoesOnWithTheNext) {
  FakeNight night({{}, {}, {.hangs = true}, {}, {.saves = false}});
  RecordedOutput output(night);
  const Watched watched = Watch(night, output);
  EXPECT_EQ(watched.end, NightEnd::kNothingLeft);
  EXPECT_EQ(watched.restarts, 1);
  // The second C:\DUDU skipped the hung drawing and started only the rest.
  EXPECT_EQ(night.started_drawings, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Markers(night), (std::vector<Marker>{Marker::kDone, Marker::kDone, Marker::kStopped,
                                                 Marker::kDone, Marker::kDone}));
  EXPECT_FALSE(night.mark);
  EXPECT_FALSE(night.alive);
  // The set read whole once each command's DOS was gone, before the restart
  // and at the end, and never while DOS ran it.
  EXPECT_EQ(night.whole_readings, (std::vector<bool>{false, false}));

  const auto hung = output.Find("PLAN3.DWG: hung: still running after 1m00s, the limit");
  ASSERT_TRUE(hung) << output.All();
  EXPECT_TRUE(output.events[*hung].notice);
  // Ended within a look of the limit.
  EXPECT_LE(output.times[*hung] - night.run_times[2], kLimit + kPoll);
  const auto stopped = output.Find("PLAN3.DWG: stopped part-way, after 1m00s");
  const auto again = output.Find("the command started again (restart 1");
  ASSERT_TRUE(stopped && again) << output.All();
  EXPECT_LT(*hung, *stopped);
  EXPECT_LT(*stopped, *again);
  EXPECT_TRUE(output.Find("the set's running mark removed")) << output.All();
  EXPECT_TRUE(output.Find("PLAN4.DWG: finished and saved, after 10s")) << output.All();
  EXPECT_TRUE(output.Find("PLAN5.DWG: finished but not saved, after 10s")) << output.All();
}

TEST(Night, EachMarkerShowsWithinALookAndTheLineTellsTheNight) {
  FakeNight night({{.takes = 20s}, {.takes = 40s}, {.takes = 20s}});
  RecordedOutput output(night);
  ASSERT_EQ(Watch(night, output).end, NightEnd::kNothingLeft);
  for (std::size_t i = 0; i < night.run_times.size(); ++i) {
    const auto started = output.Find("PLAN" + std::to_string(i + 1) + ".DWG: started");
    ASSERT_TRUE(started) << output.All();
    EXPECT_LE(output.times[*started] - night.run_times[i], kPoll);
  }
  // Drawing 2, 30 seconds in: 3s of booting and 20s for the first.
  const std::string expected = "1 done, 0 not saved, 0 stopped, 1 to do; PLAN2 30s; 53s";
  const auto line =
      std::ranges::find_if(output.lines, [&](const std::string& l) { return l.starts_with(expected); });
  ASSERT_NE(line, output.lines.end());
  EXPECT_EQ(*line, expected + ", ~16s left");  // 23s for a drawing, 2 to run, 30s had
}

TEST(Night, ACommandThatEndsByItselfWithDrawingsToDoIsNotStartedAgain) {
  struct Case {
    std::string name;
    FakeCommand command;
    NightEnd end;
    std::string said;
    Seconds said_at;  // the time of the command's end, or of the limit's
  };
  for (const Case& c : {
           Case{"never runs C:\\DUDU",
                {.runs_dudu = false},
                NightEnd::kCommandEnded,
                "with 3 drawings still to do",
                3s},
           Case{"crashes", {.crashes_after = 1}, NightEnd::kCommandEnded, "with 2 drawings still to do", 13s},
           Case{"stays without C:\\DUDU",
                {.runs_dudu = false, .exits_at_end = false},
                NightEnd::kNoStart,
                "has started no drawing in 1m00s",
                kLimit},
           // A limit from the first drawing's end at 13s, not from the start.
           Case{"stays after a drawing",
                {.stalls_after = 1},
                NightEnd::kNoStart,
                "has started no drawing in 1m00s",
                13s + kLimit},
       }) {
    FakeNight night({{}, {}, {}}, c.command);
    RecordedOutput output(night);
    const Watched watched = Watch(night, output);
    EXPECT_EQ(watched.end, c.end) << c.name << "\n" << output.All();
    EXPECT_EQ(night.starts, 1) << c.name;
    EXPECT_FALSE(night.alive) << c.name;
    const auto said = output.Find(c.said);
    ASSERT_TRUE(said) << c.name << "\n" << output.All();
    const auto at = output.times[*said] - std::chrono::steady_clock::time_point{};
    EXPECT_GE(at, c.said_at) << c.name;
    EXPECT_LE(at, c.said_at + kPoll) << c.name;
  }
}

TEST(Night, ACommandLeftAtItsPromptIsEndedOnceEveryDrawingHasEnded) {
  FakeNight night({{}, {}}, {.exits_at_end = false, .ignores_polite_end = true});
  RecordedOutput output(night);
  EXPECT_EQ(Watch(night, output).end, NightEnd::kNothingLeft);
  EXPECT_FALSE(night.alive);
  EXPECT_EQ(night.status, 128 + 9);
  EXPECT_TRUE(output.Find("every drawing has ended and the command goes on: ending it")) << output.All();
}

TEST(Night, DrawingsThatHangOneAfterAnotherStopTheWatch) {
  FakeNight night(
      {{}, {.hangs = true}, {.hangs = true}, {}, {.hangs = true}, {.hangs = true}, {.hangs = true}});
  RecordedOutput output(night);
  const Watched watched = Watch(night, output);
  // Drawing 4 finishing between the hangs starts the count again.
  EXPECT_EQ(watched.end, NightEnd::kTooManyHangs);
  EXPECT_EQ(night.starts, 5);
  EXPECT_EQ(night.started_drawings, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(output.Find("3 drawings hung one after another")) << output.All();
  EXPECT_FALSE(night.alive);
}

TEST(Night, AHangInTheLastDrawingEndsTheNightWithoutAnotherStart) {
  FakeNight night({{}, {.hangs = true}});
  RecordedOutput output(night);
  EXPECT_EQ(Watch(night, output).end, NightEnd::kNothingLeft);
  EXPECT_EQ(night.starts, 1);
  EXPECT_EQ(Markers(night), (std::vector<Marker>{Marker::kDone, Marker::kRun}));
}

TEST(Night, CtrlCEndsTheCommandAndLeavesTheMarkersAsDosLeftThem) {
  FakeNight night({{}, {.takes = 100s}, {}});
  night.interrupt_at = std::chrono::steady_clock::time_point{} + 30s;  // during drawing 2
  RecordedOutput output(night);
  EXPECT_EQ(Watch(night, output).end, NightEnd::kInterrupted);
  EXPECT_FALSE(night.alive);
  EXPECT_EQ(night.starts, 1);
  EXPECT_EQ(Markers(night), (std::vector<Marker>{Marker::kDone, Marker::kRun, Marker::kToDo}));
  EXPECT_FALSE(night.mark) << "its DOS is gone";
  EXPECT_TRUE(output.Find("stopped by the user: ending the command")) << output.All();
}

TEST(Night, ACommandWhoseProcessesStayKeepsTheRunningMarkAndIsNotStartedAgain) {
  FakeNight night({{}, {.hangs = true}, {}}, {.outlives_end = true});
  RecordedOutput output(night);
  EXPECT_EQ(Watch(night, output).end, NightEnd::kTreeStays);
  EXPECT_EQ(night.starts, 1);
  EXPECT_TRUE(night.mark) << "its DOS may still be running the set";
  EXPECT_TRUE(output.Find("the command's processes did not end")) << output.All();
}

TEST(Night, ACommandThatCannotStartIsSaid) {
  FakeNight night({FakeDrawing{}});
  night.cannot_start = true;
  RecordedOutput output(night);
  EXPECT_EQ(Watch(night, output).end, NightEnd::kCannotStart);
  EXPECT_TRUE(output.Find("the command cannot be started: dosbox")) << output.All();
}

}  // namespace
}  // namespace mirvadex::watch
