// The watch of one night: starts the user's command that runs DOS and
// C:\DUDU, follows the drawings on the drive, ends the command with its
// whole process tree when a drawing runs past the limit, and starts it
// again, so that the next C:\DUDU leaves that drawing stopped part-way and
// goes on with the next. Portable: the processes, the clock and the drive
// are given, and the tests give fakes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/process/processes.h"
#include "watch/options.h"
#include "watch/progress.h"

namespace mirvadex::watch {

// How often the drive is looked at while DOS runs: a marker's change is on
// the line within a second.
inline constexpr std::chrono::milliseconds kPoll{500};
// How long an ended command is given to go by itself before it is forced.
inline constexpr std::chrono::seconds kGrace{5};
// Drawings that hang one after another, none finishing between them, point
// at the setup rather than at the drawings: the watch stops there.
inline constexpr int kMostHangsInARow = 3;

enum class NightEnd {
  kNothingLeft,   // every drawing has ended: finished, or stopped part-way
  kCommandEnded,  // the command ended by itself with drawings still to do
  kNoStart,       // the command ran a whole limit without starting a drawing
  kTooManyHangs,  // kMostHangsInARow drawings hung one after another
  kInterrupted,   // the user stopped the watch (Ctrl-C)
  kCannotStart,   // the command could not be started
  kTreeStays,     // the command's processes did not end
};

struct NightEvent {
  std::string time;  // the time of day it happened
  std::string text;
  // Worth a line of its own on a terminal, above the progress line; the
  // drawings' starts and ends show on the line itself.
  bool notice = false;
};

// Where the night is told: the log, and the user's terminal or output.
class NightOutput {
 public:
  virtual ~NightOutput() = default;
  virtual void Event(const NightEvent& event) = 0;
  // The progress line as it stands, about twice a second.
  virtual void Progress(const std::string& line) = 0;
};

struct NightSettings {
  WatchOptions options;
  std::filesystem::path command_output;      // the host file that takes the command's output
  std::string command_output_name;           // that file as the user is told it, "C:\DUDU.OUT"
  std::chrono::milliseconds grace = kGrace;  // given to the command to end when asked
};

class Night {
 public:
  Night(platform::Processes& processes, NightDrive& drive, NightOutput& output, NightSettings settings);
  ~Night();
  Night(const Night&) = delete;
  Night& operator=(const Night&) = delete;

  NightEnd Run();
  // How many times the command was started again.
  int restarts() const { return std::max(starts_ - 1, 0); }

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  // The night up to its end, which Run() then tells with its counts.
  NightEnd Watch();
  bool StartCommand();
  // Ends the command's tree and says that its DOS is gone; false when
  // some of it stayed.
  bool EndCommand();
  void Look();
  void Observe(const NightProgress& seen);
  // `seen` as the progress, with its tally.
  void Take(const NightProgress& seen);
  // A drawing's end, said with how long it ran since `since`.
  void Ended(const std::string& what, TimePoint since);
  std::optional<NightEnd> Check();
  std::optional<NightEnd> CheckHung();
  NightEnd CommandEnded();
  void ShowProgress();
  void Say(std::string text, bool notice = false);
  Seconds Since(TimePoint then) const;

  platform::Processes& processes_;
  NightDrive& drive_;
  NightOutput& output_;
  NightSettings settings_;
  std::unique_ptr<platform::ProcessTree> tree_;
  NightProgress progress_;
  Tally tally_;  // of progress_
  TimePoint started_{};
  TimePoint last_change_{};  // the command's start, or the last change it made
  TimePoint last_look_{};
  std::size_t running_ = 0;  // the drawing being run, or the count
  TimePoint running_since_{};
  int starts_ = 0;
  int hangs_in_a_row_ = 0;
  long ended_ = 0;  // drawings that ended during this watch
};

}  // namespace mirvadex::watch
