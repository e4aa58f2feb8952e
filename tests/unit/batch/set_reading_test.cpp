// A set followed through its night a drawing at a time tells each drawing
// as a whole reading (--check) of the same drive does, judging only the
// drawings whose entries changed.
#include "batch/set_reading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "batch/check_report.h"
#include "batch/file_formats.h"
#include "batch/preflight.h"
#include "set_fixture.h"

namespace mirvadex::batch {
namespace {

namespace fs = std::filesystem;
using State = DrawingProgress::State;

auto Fields(const DrawingProgress& p) {
  return std::make_tuple(p.state, p.drawing, p.marker, p.cause, p.since);
}

class SetReadingTest : public SetTest {
 public:
  SetReadingTest() {
    v.DrawingList = {"PLAN1", "PLAN2", "PLAN3", "PLAN4", "PLAN5"};
    WriteSet();
  }
  void PutMark() { Put("ACAD/LAYERS/RUNNING.NOW", kRunningText); }
  void RemoveMark() { fs::remove(Host("ACAD/LAYERS/RUNNING.NOW")); }

 protected:
  platform::Dos dos_{drives_};
};

TEST_F(SetReadingTest, ADrawingAtATimeTellsWhatTheWholeReadingTells) {
  struct Step {
    std::string what;
    std::function<void(SetReadingTest&)> change;
    std::vector<std::size_t> judged;  // the drawings judged again, or every one when `whole`
    bool whole = false;
  };
  const std::vector<Step> steps = {
      {"DOS starts drawing 1",
       [](auto& t) {
         t.PutMark();
         t.Mark(0, Marker::kRunning);
       },
       {0}},
      {"drawing 1 saved, drawing 2 started",
       [](auto& t) {
         t.Put(Drawing("PLAN1"), "AC1004 saved");
         t.Mark(0, Marker::kDone);
         t.Mark(1, Marker::kRunning);
       },
       {0, 1}},
      {"drawing 2 returns unsaved, drawing 3 started",
       [](auto& t) {
         t.Mark(1, Marker::kDone);
         t.Mark(2, Marker::kRunning);
       },
       {1, 2}},
      // Drawing 3's marker stays: the mark alone makes it stopped.
      {"DOS ended, its running mark removed", [](auto& t) { t.RemoveMark(); }, {2}},
      {"DOS again: C:\\DUDU stops drawing 3 and starts drawing 4",
       [](auto& t) {
         t.PutMark();
         t.Mark(2, Marker::kStopped);
         t.Mark(3, Marker::kRunning);
       },
       {2, 3}},
      {"the running mark written again, a later time",
       [](auto& t) { t.Age("ACAD/LAYERS/RUNNING.NOW", 2); },
       {3}},
      {"a second marker beside drawing 5's", [](auto& t) { t.Put(t.Set(4, ".DON"), kMarkerText); }, {4}},
      {"drawing 5's markers gone, and drawing 2's script",
       [](auto& t) {
         fs::remove(t.Host(t.Set(4, ".DON")));
         fs::remove(t.Host(t.Set(4, ".TDO")));
         fs::remove(t.Host(t.Set(1, ".SCR")));
       },
       {1, 4}},
      {"the set replaced by another run",
       [](auto& t) {
         t.RemoveMark();
         t.WriteRun();
       },
       {},
       true},
      {"the set's stamp gone",
       [](auto& t) {
         for (const auto& entry : fs::directory_iterator(t.Host("ACAD/LAYERS"))) {
           if (entry.path().extension() == ".SET") fs::remove(entry.path());
         }
       },
       {},
       true},
  };
  SetReading reading(dos_);
  for (const Step& step : steps) {
    step.change(*this);
    const SetChanges changes = reading.ReadChanged();
    EXPECT_EQ(changes.whole, step.whole) << step.what;
    if (!step.whole) {
      EXPECT_EQ(changes.drawings, step.judged) << step.what;
    }
    const PreflightReport whole = Check();
    EXPECT_EQ(reading.report().set_found, whole.set_found) << step.what;
    ASSERT_EQ(reading.report().progress.size(), whole.progress.size()) << step.what;
    for (std::size_t i = 0; i < whole.progress.size(); ++i) {
      EXPECT_EQ(Fields(reading.report().progress[i]), Fields(whole.progress[i]))
          << step.what << ": drawing " << i + 1 << " is " << ProgressLine(reading.report().progress[i])
          << ", the whole reading says " << ProgressLine(whole.progress[i]);
    }
  }
}

}  // namespace
}  // namespace mirvadex::batch
