// The per-drawing form of a run: besides the whole run's script, one script
// a drawing in a folder named after the script, with a marker a drawing and
// the set's stamp, and a C:\DUDU.BAT that starts AutoCAD once a drawing,
// moves each drawing's marker from "to do" to "running" to "done", and skips
// a drawing an earlier start left running. One bad drawing, or one that
// hangs AutoCAD, then costs only itself, and the batch file goes on where an
// interrupted run stopped. The files' formats are in file_formats.h.
#pragma once

#include <memory>
#include <string>

#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

// A set written and waiting to be put in place with its batch file.
struct PerDrawingSet {
  std::unique_ptr<platform::DirectoryReplacement> folder;
  std::string id;  // the set's ID, which its stamp and batch file carry
  std::string batch;
};

// A new set's ID, drawn afresh for every set.
std::string DrawSetId();

// Writes every drawing's script and marker, and the stamp, into the new
// folder, under a hidden name; nothing the user sees changes yet. 58 when a
// file, or a folder of anything but an earlier set's entries, has the
// folder's name; 64 when a batch line would be longer than DOS reads.
PerDrawingSet PrepareDrawingScripts(platform::Dos& dos, const Variables& v);
// Shows the output lines of the whole run's form, puts the folder in place
// and C:\DUDU.BAT over the old one; when the batch file cannot be replaced,
// the old folder goes back, so the old set stays whole.
void WritePerDrawingBatch(console::Console& console, platform::Dos& dos, const Variables& v,
                          PerDrawingSet& set);

}  // namespace mirvadex::batch
