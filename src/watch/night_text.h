// The texts of a watched night: its progress line, and the words of the log
// that more than one place says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "watch/options.h"
#include "watch/progress.h"

namespace mirvadex::watch {

// "3 done, 0 not saved, 1 stopped, 1 to do; PLAN4 12s; 1m05s, ~20s left":
// the counts, the drawing running and for how long, the time elapsed and the
// time left, within 79 columns for up to 999 drawings and an hour a drawing.
// `running_for` counts only while a drawing runs; without an estimate the
// line ends "1m05s elapsed".
std::string ProgressLine(const Tally& tally, Seconds running_for, Seconds elapsed,
                         std::optional<Seconds> left);

// The time left: the time per drawing so far (`ended` of them in `elapsed`
// less the running one's, hangs and restarts included) times the drawings
// still to run, less what the running one has had. Nothing before a drawing
// has ended.
std::optional<Seconds> TimeLeft(const Tally& tally, long ended, Seconds elapsed, Seconds running_for);

// A drawing's name without its directories: "PLAN4.DWG".
std::string_view ShortName(std::string_view drawing);

// What a drawing's end is called: as --check calls it, but "stopped
// part-way" for one that did not return.
std::string_view OutcomeText(DrawingState state);

}  // namespace mirvadex::watch
