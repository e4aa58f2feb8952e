// The watch's view of a night: each drawing's state as the markers on the
// drive show it, and whether the set is being run. The drive is the only
// state; the watch reads it and, once it knows that its DOS is gone,
// removes the set's running mark, and writes nothing else there.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace mirvadex::watch {

enum class DrawingState {
  kToDo,      // not started: C:\DUDU starts it
  kRunning,   // started, the set being run: AutoCAD has not returned yet
  kStopped,   // started and never returned (hung, killed or reset): skipped
  kDone,      // AutoCAD returned, and the drawing was saved
  kNotSaved,  // AutoCAD returned without saving it
};

struct WatchedDrawing {
  std::string drawing;  // as AutoCAD opens it, "c:\acad\projects\PLAN1.DWG"
  DrawingState state = DrawingState::kToDo;
};

struct NightProgress {
  std::vector<WatchedDrawing> drawings;  // in the batch file's order
  bool running_mark = false;             // the set says it is being run
  // Which reading of the drive this is: the same number, the same progress.
  unsigned long reading = 0;
};

// How many drawings a reading shows in each state, and the one being run:
// counted once a reading, since the loop and its line ask twice a second.
struct Tally {
  Tally() = default;
  explicit Tally(const NightProgress& progress);
  std::size_t In(DrawingState state) const { return in[static_cast<std::size_t>(state)]; }
  // No drawing is left for C:\DUDU to start or to finish.
  bool NothingLeft() const { return In(DrawingState::kToDo) == 0 && In(DrawingState::kRunning) == 0; }

  std::array<std::size_t, 5> in{};  // by DrawingState
  std::string running;              // the (first) drawing being run, when one is
};

// The drive as the watch sees it.
class NightDrive {
 public:
  virtual ~NightDrive() = default;
  // The progress as the drive shows it now, valid until the next call.
  // Called twice a second while DOS runs: reads again only once something
  // the night changes has changed, and looks at a few entries otherwise.
  virtual const NightProgress& Read() = 0;
  // The same, from a reading of the whole set as --check reads it, which
  // takes seconds for thousands of drawings: for when no DOS runs it.
  virtual const NightProgress& ReadWhole() = 0;
  // Removes the set's running mark, which a DOS that was ended could not:
  // whether there was one.
  virtual bool ClearRunningMark() = 0;
};

}  // namespace mirvadex::watch
