// The check a user runs before leaving the batch run alone: reads C:\DUDU.BAT
// and the script its last line names, as DOS will see them, and finds every
// drawing at which the unattended run would stop. Reads only; writes nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/variables.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

struct ScriptBlock {
  int line = 0;         // the block's first line, from 1
  std::string drawing;  // line 2: DrawingDir + name, as AutoCAD is told it
  EndForm end = EndForm::kEnd;
  std::string backup;  // the backup path of No BAK and Clean
};

struct ParsedScript {
  std::vector<ScriptBlock> blocks;
  // The first line (from 1) that is not where the script's format puts it,
  // with what was expected; nothing when the whole script is well formed.
  std::optional<int> bad_line;
  std::string expected;
};

// The lines of a text file, without their line ends (CR LF, or a lone LF).
std::vector<std::string_view> SplitLines(std::string_view text);

// Gives a script's lines one at a time; nothing after the last.
using NextLine = std::function<std::optional<std::string_view>()>;
using BlockSink = std::function<void(ScriptBlock)>;

// The blocks of a script as the script writer lays them out, closing "0" line
// included, each handed to `on_block` once it is whole (`blocks` stays
// empty). Holds one block's lines at a time and reads no further than the
// first line out of place.
ParsedScript ParseScript(const NextLine& next, const BlockSink& on_block);
// The same over a whole text, the blocks kept.
ParsedScript ParseScript(std::string_view text);

// The script the batch file's last line starts AutoCAD on ("ACAD ACAD PATH"),
// as the command interpreter passes it on; nothing for any other last line.
std::optional<std::string> ScriptNamedBy(std::string_view batch_text);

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
  };
  State state = State::kNotStarted;
  std::string drawing;  // as AutoCAD opens it, with ".DWG"
  std::string marker;   // the marker the batch file leaves for it
  std::string cause;    // the likely reason it was not saved, when one is found
};

struct PreflightReport {
  std::vector<std::string> findings;  // one line each; kept when no sink takes them
  long finding_count = 0;
  std::vector<std::string> notes;  // worth knowing, yet no reason to stop
  long drawings_checked = 0;
  bool per_drawing = false;               // C:\DUDU.BAT starts AutoCAD once a drawing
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
// "180 of 300 done, 1 not saved, 119 not started", and how to run again the
// drawings that did not save.
std::vector<std::string> ProgressSummary(const PreflightReport& report);
// What --redo-unsaved did.
std::string RedoLine(long markers_removed);

// A count with its noun, "1 drawing" or "2 drawings", for the report's lines.
std::string Counted(long n, std::string_view one, std::string_view many);

}  // namespace mirvadex::batch
