// What --check prints after the findings it gives as it finds them: each
// drawing's progress, the notes, the counts; and its exit status. The texts
// about drives are shared with --redo-unsaved. Every text is DOS text (code
// page 437), as the drives' names and the scripts' bytes are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "batch/preflight.h"
#include "platform/dos/paths.h"

namespace mirvadex::batch {

// A count with its noun, "1 drawing" or "2 drawings", for the report's lines.
std::string Counted(long n, std::string_view one, std::string_view many);

// "c:\acad\projects\PLAN1.DWG: finished and saved".
std::string ProgressLine(const DrawingProgress& drawing);
long InState(const PreflightReport& report, DrawingProgress::State state);
// The drawings that C:\DUDU does not finish by itself: not saved, stopped,
// or without a marker.
long Unfinished(const PreflightReport& report);
// "180 of 300 done, 1 not saved, 119 not started", each drawing counted in
// its one state, and what to do next.
std::vector<std::string> ProgressSummary(const PreflightReport& report);
// "3 drawings checked, 1 finding".
std::string SummaryLine(const PreflightReport& report);
// Every line --check prints after its findings, in order: the drawings'
// progress, the notes ("note: ..."), the progress summary, the summary.
std::vector<std::string> ReportLines(const PreflightReport& report);
// --check's exit status: 0 when nothing was found and no drawing is left
// unfinished, 1 otherwise.
int CheckStatus(const PreflightReport& report);

// A host path as the report shows it; what code page 437 lacks shows as "?".
std::string HostPathText(const std::filesystem::path& path);
// Where a drive's files are: "drive C is /home/you (the current directory)",
// "drive D is /srv/d (MIRVADEX_DRIVE_D)", or why there is no drive D.
std::string DriveText(const platform::DriveMap& drives, char drive);
// What to do when C:\DUDU.BAT is not there: either no run was prepared, or
// drive C is not the folder DOSBox mounts as C. `run` is how to prepare one.
std::string NoBatchFileAdvice(std::string_view run);

}  // namespace mirvadex::batch
