// A per-drawing run's progress as the set on the drive shows it: each
// drawing's state (docs/per-drawing-set.md, "A drawing's states"), and
// whether a file where a marker or the stamp stands is one that mirvadex or
// the batch file made. Read by --check, --redo-unsaved and --watch.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace mirvadex::batch {

// How far a per-drawing run got with one drawing.
struct DrawingProgress {
  enum class State {
    kNotStarted,  // marker "to do": C:\DUDU starts it
    kRunning,     // marker "started" while the set is marked running: AutoCAD has not returned yet
    kStopped,     // started, and AutoCAD did not return (hung, killed or reset)
    kSaved,       // done, and the drawing changed after its script was written
    kNotSaved,    // done, and the drawing did not change: its session ended without saving it
    kNoMarker,    // no marker in any state: C:\DUDU skips it
    kFinding,     // its state cannot be told, or is no marker's: `cause` says why
  };
  State state = State::kNotStarted;
  std::string drawing;  // as AutoCAD opens it, with ".DWG"; the script's path when it cannot be read
  std::string marker;   // the marker found, or where the batch file looks for it first
  // Not saved: the likely reason, when one is found. A finding: what was
  // found, as the rest of its line ("marked done, but not found: ...").
  std::string cause;
  std::string since;  // running: when the set was marked running, "2026-12-25 23:14"
};

// What stands where one of a set's files should be.
enum class EntryLook {
  kOurs,        // a plain file, not a link, of exactly the bytes it should hold
  kNone,        // nothing that DOS finds
  kDirectory,   // a directory (DOSBox's IF EXIST finds it, MS-DOS's does not)
  kLink,        // a link, whatever it leads to
  kNotPlain,    // a device, a fifo, or a file the host does not let be read
  kOtherBytes,  // a plain file of other bytes
};
// What stands at `path`, for a file that should hold exactly `bytes`.
EntryLook LookAt(const platform::Dos& dos, std::string_view path, std::string_view bytes);

}  // namespace mirvadex::batch
