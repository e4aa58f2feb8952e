// The per-drawing form of a run: besides the whole run's script, one script
// a drawing in a folder named after the script, and a C:\DUDU.BAT that starts
// AutoCAD once a drawing, skips the drawings an earlier start of it finished
// and leaves a marker for each drawing whose AutoCAD session has ended. One
// bad drawing then costs only itself, and the batch file goes on where an
// interrupted run stopped.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/own_files.h"
#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

inline constexpr std::string_view kDrawingScriptExtension = ".SCR";
inline constexpr std::string_view kMarkerExtension = ".DON";
// DOS 3.3 reads at most this many characters of a batch file's line.
inline constexpr std::size_t kLongestBatchLine = 127;

// The folder of the drawings' scripts: the script's path without its
// extension ("C:\ACAD\LAYERS.SCR" -> "C:\ACAD\LAYERS"). 64 for a script
// name without one, whose folder would take the script's own name.
std::string SetFolderOf(std::string_view script_path);
// The number of the `index`-th drawing (from 0) as its files are named:
// "0001", more digits when `count` needs them.
std::string DrawingNumber(std::size_t index, std::size_t count);
// Whether a folder entry is one that a set holds: a drawing's script or its
// marker. A folder of other files is never replaced.
bool IsSetEntry(std::string_view name);

// The batch file for `count` drawings whose scripts are in `folder`. 64 when
// a line would be longer than DOS reads.
std::string PerDrawingBatch(std::string_view folder, std::size_t count);

// The drawing's marker and script as the batch file's start line names
// them ("IF NOT EXIST marker ACAD ACAD script"); nothing for any other line.
struct DrawingStart {
  std::string marker;
  std::string script;
};
std::optional<DrawingStart> DrawingStartOf(std::string_view batch_line);

// A set written and waiting to be put in place with its batch file.
struct PerDrawingSet {
  std::unique_ptr<platform::DirectoryReplacement> folder;
  std::string batch;
};

// Writes every drawing's script into the new folder, under a hidden name;
// nothing the user sees changes yet. 58 when a file, or a folder of
// anything but an earlier set's files, has the folder's name.
PerDrawingSet PrepareDrawingScripts(platform::Dos& dos, const Variables& v);
// Refuses (70) a script or a batch file that `files` resolves into the set's
// folder, the old or the new: it would be written into what is replaced.
void RefuseFilesInTheSet(const PerDrawingSet& set, const RunFiles& files);
// Shows the output lines of the whole run's form, puts the folder in place
// and C:\DUDU.BAT over the old one; when the batch file cannot be replaced,
// the old folder goes back, so the old set stays whole.
void WritePerDrawingBatch(console::Console& console, platform::Dos& dos, const Variables& v,
                          PerDrawingSet& set, RunFiles& files);

}  // namespace mirvadex::batch
