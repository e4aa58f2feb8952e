// `mirvadex --watch [--limit DURATION] -- COMMAND [ARG...]`: the host side of
// an unattended night. Runs the user's COMMAND, which starts DOS (DOSBox)
// and C:\DUDU, follows the per-drawing set on the drive, ends and restarts
// COMMAND when a drawing hangs, and logs the night in C:\DUDU.LOG (COMMAND's
// own output goes to C:\DUDU.OUT): beside the batch file whose night it
// tells, readable from DOS too, one log a drive C.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "watch/drive_progress.h"

namespace mirvadex::watch {

inline constexpr std::string_view kNightLog = "C:\\DUDU.LOG";
inline constexpr std::string_view kCommandOutput = "C:\\DUDU.OUT";

struct Watched {
  // 0 when every drawing is finished and saved, 1 otherwise or when the
  // night could not be watched, 2 for arguments the watch does not take.
  int status = 1;
  // Whether the check's per-drawing report is to follow.
  bool report = false;
};

// Why the night on the drive that `dos` sees cannot be watched, or nothing:
// no per-drawing set, one of an earlier form, a replacement of it that a
// kill cut short, or a DOS that may be running it already.
std::optional<std::string> WhyNotWatchable(const platform::Dos& dos, DriveProgress& drive);

// The words after "--watch". Tells the user what happens on the standard
// output and what stops it on the standard error.
Watched WatchNight(const std::vector<std::string>& words);

}  // namespace mirvadex::watch
