// The check a user runs before leaving the batch run alone: reads C:\DUDU.BAT
// and the script its last line names, as DOS will see them, and finds every
// drawing at which the unattended run would stop; for a per-drawing run, how
// far it got with each drawing (set_progress.h). Reads only; writes nothing.
// What it prints is check_report.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_formats.h"
#include "batch/set_progress.h"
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

struct PreflightReport {
  std::vector<std::string> findings;  // one line each; kept when no sink takes them
  // Every finding: those lines, and each drawing whose progress is one
  // (DrawingProgress::State::kFinding), which its progress line tells.
  long finding_count = 0;
  std::vector<std::string> notes;  // worth knowing, yet no reason to stop
  // Which host directory each drive used is ("drive C is /home/you (the
  // current directory)"), when a file was not found.
  std::vector<std::string> drive_notes;
  // The drawings checked for what would stop AutoCAD at them: every drawing
  // of a whole run, the drawings still to do of a per-drawing run.
  long drawings_checked = 0;
  bool per_drawing = false;              // C:\DUDU.BAT starts AutoCAD once a drawing
  SetForm set_form = SetForm::kStamped;  // which form of per-drawing batch file
  std::optional<SetReference> set;       // the set the batch file names
  // The set's folder is the one the batch file names: it holds the stamp of
  // the batch file's ID (in the earlier form, the first drawing's script).
  // Only then is `progress` read, and only then may a marker be changed.
  bool set_found = false;
  std::vector<DrawingProgress> progress;  // each drawing of a per-drawing run, in order
};

// Takes each finding as it is found, so that a long script's report is
// neither held nor waited for.
using FindingSink = std::function<void(const std::string&)>;

PreflightReport CheckBatchRun(platform::Dos& dos, const FindingSink& sink = nullptr);

}  // namespace mirvadex::batch
