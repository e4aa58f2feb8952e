// The check a user runs before leaving the batch run alone: reads C:\DUDU.BAT
// and the script its last line names, as DOS will see them, and finds every
// drawing at which the unattended run would stop. Reads only; writes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_formats.h"
#include "batch/variables.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

// What a drawing's first six bytes say about the DOS release opening it.
inline constexpr std::size_t kVersionCodeBytes = 6;
struct DrawingVersion {
  enum class Verdict { kOpens, kNeedsRelease11, kTooNew, kNotDrawing } verdict = Verdict::kNotDrawing;
  std::string code;     // the version code found
  std::string release;  // the release that writes it, when known
};
DrawingVersion ClassifyDrawing(std::string_view head);

// How far a per-drawing run got with one drawing.
struct DrawingProgress {
  enum class State {
    kNotStarted,  // no marker: C:\DUDU starts it
    kSaved,       // its session ended, and the drawing changed after its script was written
    kNotSaved,    // its session ended without saving it
    kStopped,     // started, and AutoCAD did not return (hung, killed or reset)
    kNoMarker,    // no marker in any state: C:\DUDU skips it
  };
  State state = State::kNotStarted;
  std::string drawing;  // as AutoCAD opens it, with ".DWG"
  std::string marker;   // the marker found, or where the batch file looks for it first
  std::string cause;    // the likely reason it was not saved, when one is found
};

struct PreflightReport {
  std::vector<std::string> findings;  // one line each; kept when no sink takes them
  long finding_count = 0;
  std::vector<std::string> notes;  // worth knowing, yet no reason to stop
  long drawings_checked = 0;
  bool per_drawing = false;               // C:\DUDU.BAT starts AutoCAD once a drawing
  SetForm set_form = SetForm::kStamped;   // which form of per-drawing batch file
  std::vector<DrawingProgress> progress;  // each drawing of a per-drawing run, in order
};

// Takes each finding as it is found, so that a long script's report is
// neither held nor waited for.
using FindingSink = std::function<void(const std::string&)>;

PreflightReport CheckBatchRun(platform::Dos& dos, const FindingSink& sink = nullptr);
// "3 drawings checked, 1 finding".
std::string SummaryLine(const PreflightReport& report);

// "c:\acad\projects\PLAN1.DWG: finished and saved".
std::string ProgressLine(const DrawingProgress& drawing);
long NotSaved(const PreflightReport& report);
// The drawings started whose AutoCAD did not return.
long Stopped(const PreflightReport& report);
// The drawings that C:\DUDU does not finish by itself: not saved, stopped,
// or without a marker.
long Unfinished(const PreflightReport& report);
// "180 of 300 done, 1 not saved, 119 not started", and how to run again the
// drawings that did not save.
std::vector<std::string> ProgressSummary(const PreflightReport& report);
// What --redo-unsaved did: markers removed (the earlier form) or set back
// to "to do".
std::string RedoLine(long markers_changed, SetForm form);

// A count with its noun, "1 drawing" or "2 drawings", for the report's lines.
std::string Counted(long n, std::string_view one, std::string_view many);

}  // namespace mirvadex::batch
