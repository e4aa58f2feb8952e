// A night in DOS in simulated time, for the watch's tests: the processes
// and the clock the watch is given, and the drive it reads, both played by
// a model of the command running C:\DUDU over the markers.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/process/processes.h"
#include "watch/night.h"
#include "watch/progress.h"

namespace mirvadex::watch {

// For the tests' messages.
inline void PrintTo(DrawingState state, std::ostream* out) {
  constexpr const char* kNames[] = {"to do", "running", "stopped", "done", "not saved"};
  *out << kNames[static_cast<int>(state)];
}

}  // namespace mirvadex::watch

namespace mirvadex::watch::testing {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = std::chrono::steady_clock::time_point;

struct FakeDrawing {
  seconds takes{10};
  bool hangs = false;  // AutoCAD never returns
  bool saves = true;
};

// What the user's command does once started.
struct FakeCommand {
  seconds boots{3};                                 // before C:\DUDU runs
  bool runs_dudu = true;                            // false: a command line that never gets to C:\DUDU
  bool exits_at_end = true;                         // false: DOSBox without -exit, left at its prompt
  std::optional<int> crashes_after = std::nullopt;  // ends by itself after this many drawings
  std::optional<int> stalls_after = std::nullopt;   // stays, starting nothing, after this many
  bool ignores_polite_end = false;
  bool outlives_end = false;  // some of its processes stay after the forced end
};

class FakeNight : public platform::Processes, public NightDrive {
 public:
  enum class Marker { kToDo, kRun, kStopped, kDone };
  struct Entry {
    FakeDrawing drawing;
    Marker marker = Marker::kToDo;
    bool saved = false;
  };

  explicit FakeNight(std::vector<FakeDrawing> drawings, FakeCommand command = {});

  // The processes.
  std::unique_ptr<platform::ProcessTree> Start(const std::vector<std::string>& command,
                                               const std::filesystem::path& output) override;
  bool Interrupted() const override { return interrupt_at && now_ >= *interrupt_at; }
  TimePoint Now() const override { return now_; }
  std::chrono::system_clock::time_point TimeOfDay() const override {
    return std::chrono::system_clock::time_point{} + (now_ - TimePoint{});
  }

  // The drive.
  const NightProgress& Read() override;
  const NightProgress& ReadWhole() override;
  bool ClearRunningMark() override;

  // Runs the command's DOS up to `until`, or to the command's end: the
  // time it ended, if it did.
  std::optional<TimePoint> RunUntil(TimePoint until);
  void Kill(bool polite_only);
  void Advance(milliseconds by) { now_ += by; }
  void SetNow(TimePoint t) { now_ = t; }

  std::vector<Entry> entries;
  bool mark = false;
  FakeCommand command;
  std::optional<TimePoint> interrupt_at;
  bool cannot_start = false;
  int starts = 0;
  std::vector<std::size_t> started_drawings;  // each drawing C:\DUDU started, in order
  std::vector<TimePoint> run_times;           // when C:\DUDU started each of them
  bool alive = false;
  std::optional<int> status;
  // Whether the command was running at each whole reading.
  std::vector<bool> whole_readings;
  // The watch took the running mark away while the command still ran.
  bool mark_cleared_under_dos = false;

 private:
  enum class Phase { kBooting, kNext, kDrawing, kFinished };
  TimePoint now_{};
  TimePoint phase_since_{};
  Phase phase_ = Phase::kBooting;
  std::size_t drawing_ = 0;
  int finished_in_this_start_ = 0;
  NightProgress read_;
};

// What the watch told, each with the simulated time it was told at.
class RecordedOutput : public NightOutput {
 public:
  explicit RecordedOutput(const FakeNight& night) : night_(night) {}
  void Event(const NightEvent& event) override {
    events.push_back(event);
    times.push_back(night_.Now());
  }
  void Progress(const std::string& line) override { lines.push_back(line); }
  // The first event whose text holds `part`, or nothing.
  std::optional<std::size_t> Find(std::string_view part) const;
  std::string All() const;

  std::vector<NightEvent> events;
  std::vector<TimePoint> times;
  std::vector<std::string> lines;

 private:
  const FakeNight& night_;
};

}  // namespace mirvadex::watch::testing
