// What --check and --redo-unsaved say of a per-drawing run's progress.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "batch/preflight.h"

namespace mirvadex::batch {

std::string Counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string ProgressLine(const DrawingProgress& drawing) {
  switch (drawing.state) {
    case DrawingProgress::State::kNotStarted:
      return drawing.drawing + ": not started";
    case DrawingProgress::State::kSaved:
      return drawing.drawing + ": finished and saved";
    case DrawingProgress::State::kStopped:
      return drawing.drawing + ": started, AutoCAD did not return (hung, killed or reset)";
    case DrawingProgress::State::kNoMarker:
      return drawing.drawing + ": no marker (" + drawing.marker + " or another state): C:\\DUDU skips it";
    case DrawingProgress::State::kNotSaved:
      break;
  }
  return drawing.drawing + ": finished but not saved" +
         (drawing.cause.empty() ? "" : " (" + drawing.cause + ")");
}

namespace {

long InState(const PreflightReport& report, DrawingProgress::State state) {
  return static_cast<long>(
      std::ranges::count_if(report.progress, [&](const DrawingProgress& d) { return d.state == state; }));
}

}  // namespace

long NotSaved(const PreflightReport& report) { return InState(report, DrawingProgress::State::kNotSaved); }
long Stopped(const PreflightReport& report) { return InState(report, DrawingProgress::State::kStopped); }
long Unfinished(const PreflightReport& report) {
  return NotSaved(report) + Stopped(report) + InState(report, DrawingProgress::State::kNoMarker);
}

std::vector<std::string> ProgressSummary(const PreflightReport& report) {
  const long done = InState(report, DrawingProgress::State::kSaved);
  const long not_saved = NotSaved(report);
  const long not_started = InState(report, DrawingProgress::State::kNotStarted);
  const long stopped = Stopped(report);
  const long no_marker = InState(report, DrawingProgress::State::kNoMarker);
  std::vector<std::string> lines{std::to_string(done) + " of " + std::to_string(report.progress.size()) +
                                 " done, " + std::to_string(not_saved) + " not saved, " +
                                 (stopped > 0 ? std::to_string(stopped) + " stopped, " : "") +
                                 (no_marker > 0 ? std::to_string(no_marker) + " without a marker, " : "") +
                                 std::to_string(not_started) + " not started"};
  if (not_saved > 0) {
    lines.push_back("to run again only the " + Counted(not_saved, "drawing", "drawings") +
                    " not saved: mirvadex --redo-unsaved, then C:\\DUDU in DOS");
  }
  if (not_started > 0) {
    lines.push_back("C:\\DUDU in DOS goes on with the " + Counted(not_started, "drawing", "drawings") +
                    " not started");
  }
  return lines;
}

std::string RedoLine(long markers_changed, SetForm form) {
  if (markers_changed == 0) return "no drawing finished without being saved: nothing to run again";
  return Counted(markers_changed, "marker", "markers") +
         (form == SetForm::kEarlier ? " removed" : " set back to do") + ": C:\\DUDU in DOS starts " +
         (markers_changed == 1 ? "that drawing" : "those drawings") + " again";
}

}  // namespace mirvadex::batch
