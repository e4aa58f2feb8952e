// A per-drawing set's replacement as a run makes it. The order of the
// renames, the journal and its recovery are platform::SetSwap's; this says
// what a set of this program is (its stamp, or the folder an earlier form of
// the batch file names, holding set entries only), which set C:\DUDU.BAT
// runs, and when a set is not to be replaced: while DOS runs it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_formats.h"
#include "batch/variables.h"
#include "platform/dos/dos.h"
#include "platform/dos/set_swap.h"

namespace mirvadex::batch {

// The set that C:\DUDU.BAT runs, read where `batch` was resolved to; nothing
// for a batch file that runs none, or that cannot be read.
std::optional<SetReference> SetRunBy(const platform::Dos& dos, const platform::WriteTarget& batch);
// The same, C:\DUDU.BAT looked up now.
std::optional<SetReference> SetRunBy(const platform::Dos& dos);

// What a set is, for the replacement of `folder` (a DOS path) and the
// recovery beside it, while the batch file runs `run`.
platform::SetRules SetRulesFor(std::string_view folder, const std::optional<SetReference>& run);

// Before anything of a run that writes C:\DUDU.BAT is resolved: what an
// interrupted replacement left beside this run's set folder, and beside the
// folder of the set the batch file runs, is finished or undone.
void PutRightInterruptedSwaps(platform::Dos& dos, const Variables& v);
// The interrupted replacements that the next such run puts right, beside
// the folder of the set `run` and beside the set folder of `script` (the
// script a whole run's batch file starts), each with what that run will do:
// for --check, which changes nothing.
struct SwapFinding {
  std::string folder;  // a DOS path
  std::string text;
};
std::vector<SwapFinding> InterruptedSwapFindings(const platform::Dos& dos,
                                                 const std::optional<SetReference>& run,
                                                 const std::optional<std::string>& script);

// The mark that DOS is running the set `run`, as the batch file leaves it.
struct RunningSet {
  std::string folder;                     // the set's folder, a DOS path
  std::filesystem::file_time_type since;  // the mark's time
  std::filesystem::path mark;             // its host file
};
std::optional<RunningSet> SetBeingRun(const platform::Dos& dos, const std::optional<SetReference>& run);
// 55 (file already open) when DOS is running the set that `batch` runs:
// DOS would go on mid-line in a batch file replaced under it.
void RefuseRunningSet(const platform::Dos& dos, const platform::WriteTarget& batch);
// What the program says, before its first screen, of a set DOS is running:
// which, since when, and how to go on when a reset only left the mark.
std::string RunningSetMessage(const RunningSet& running);

// A new set's ID, drawn afresh for every set.
std::string DrawSetId();

}  // namespace mirvadex::batch
