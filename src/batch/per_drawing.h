// The per-drawing form of a run: besides the whole run's script, one script
// a drawing in a folder named after the script, with a marker a drawing and
// the set's stamp, and a C:\DUDU.BAT that starts AutoCAD once a drawing,
// moves each drawing's marker from "to do" to "running" to "done", and skips
// a drawing an earlier start left running. One bad drawing, or one that
// hangs AutoCAD, then costs only itself, and the batch file goes on where an
// interrupted run stopped. The files' formats are in file_formats.h; the
// set is replaced with its script and batch file together (set_swap.h).
#pragma once

#include <memory>
#include <string>

#include "batch/own_files.h"
#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/set_swap.h"

namespace mirvadex::batch {

// A set written and waiting to be put in place with its batch file.
struct PerDrawingSet {
  std::unique_ptr<platform::SetSwap> swap;
  std::string id;  // the set's ID, which its stamp and batch file carry
  std::string batch;
};

// Writes every drawing's script and marker, and the stamp, into the new
// folder, under a hidden name; nothing the user sees changes yet. The
// folder is named after the script as `files` resolves it. 58 when a file,
// or a folder that is not a set of this program's, has the folder's name;
// 64 when a batch line would be longer than DOS reads; 70 for a script or a
// batch file that lies in the old folder or the new one.
PerDrawingSet PrepareDrawingScripts(platform::Dos& dos, const Variables& v, const RunFiles& files);
// Shows the output lines of the whole run's form, then puts the folder, the
// whole run's script (written and not yet committed) and C:\DUDU.BAT in
// place together; a failure leaves all three as they were. 55, before
// anything changes, when DOS is running the set the batch file names.
void WritePerDrawingBatch(console::Console& console, platform::Dos& dos, const Variables& v,
                          PerDrawingSet& set, platform::OutputFile& script, RunFiles& files);

}  // namespace mirvadex::batch
