// --redo-unsaved: sets the markers of the drawings whose AutoCAD session
// ended without saving them, and of those stopped part-way, back to "to
// do", so that the next start of C:\DUDU runs just those again; in the
// earlier form of the batch file, such a drawing's "done" marker is removed.
// It changes only files that are markers of the set C:\DUDU.BAT names, as
// the check found it; whatever else stands where a marker should is left
// alone and reported, and so is every drawing whose state the check could
// not tell.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch/preflight.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

// What --redo-unsaved does with a drawing in each state.
enum class RedoAction {
  kLeave,         // nothing to run again: to do, saved, or no marker at all
  kSetBack,       // its marker renamed back to "to do"
  kRemove,        // the earlier form: its "done" marker removed
  kLeaveRunning,  // DOS may be running it now: left, and said so
  kLeaveFinding,  // its state could not be told: left, and said so
};
RedoAction RedoActionOf(DrawingProgress::State state, SetForm form);

// Why the marker of the set's `index`-th drawing (from 0) is not one that
// --redo-unsaved may change, or nothing when it is: it lies in the set's own
// folder, which the check found stamped; it has that drawing's marker name
// in the state the check told; and it is a plain file, not a link, of the
// marker's exact bytes.
std::optional<std::string> NotOwnMarker(const platform::Dos& dos, const PreflightReport& report,
                                        std::size_t index);

struct RedoOutcome {
  std::vector<std::string> out;     // DOS text (code page 437), for standard output
  std::vector<std::string> errors;  // for standard error, each "mirvadex: ..."
  // 0 when every marker that should change did; 1 when one stays, a
  // drawing was left because its state could not be told, or there is no
  // per-drawing set to change.
  int status = 0;
};

// Changes the markers as the check's `report` of `dos` calls for.
RedoOutcome RedoUnsaved(platform::Dos& dos, const PreflightReport& report);

}  // namespace mirvadex::batch
