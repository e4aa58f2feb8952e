#include "batch/check_report.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos/host_files.h"

namespace mirvadex::batch {

namespace {

using State = DrawingProgress::State;

// A count of drawings in a state, in the summary only when there are any.
std::string Some(long n, std::string_view what) {
  return n > 0 ? ", " + std::to_string(n) + " " + std::string(what) : "";
}

// "the 1 drawing not saved", "the 2 drawings not saved and the 1 stopped".
std::string ToRunAgain(long not_saved, long stopped) {
  if (stopped == 0) return Counted(not_saved, "drawing", "drawings") + " not saved";
  if (not_saved == 0) return Counted(stopped, "drawing", "drawings") + " stopped";
  return Counted(not_saved, "drawing", "drawings") + " not saved and the " + std::to_string(stopped) +
         " stopped";
}

}  // namespace

std::string Counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string ProgressLine(const DrawingProgress& drawing) {
  switch (drawing.state) {
    case State::kNotStarted:
      return drawing.drawing + ": not started";
    case State::kRunning:
      return drawing.drawing + ": started, AutoCAD has not returned yet (C:\\DUDU marked running since " +
             drawing.since + "; if DOS was stopped, its next start marks it stopped)";
    case State::kStopped:
      return drawing.drawing + ": started, AutoCAD did not return (hung, killed or reset)";
    case State::kSaved:
      return drawing.drawing + ": finished and saved";
    case State::kNoMarker:
      return drawing.drawing + ": no marker (" + drawing.marker + " or another state): C:\\DUDU skips it";
    case State::kFinding:
      return drawing.drawing + ": " + drawing.cause;
    case State::kNotSaved:
      break;
  }
  return drawing.drawing + ": finished but not saved" +
         (drawing.cause.empty() ? "" : " (" + drawing.cause + ")");
}

long InState(const PreflightReport& report, State state) {
  return static_cast<long>(
      std::ranges::count_if(report.progress, [&](const DrawingProgress& d) { return d.state == state; }));
}

long Unfinished(const PreflightReport& report) {
  return InState(report, State::kNotSaved) + InState(report, State::kStopped) +
         InState(report, State::kNoMarker);
}

std::vector<std::string> ProgressSummary(const PreflightReport& report) {
  const long not_saved = InState(report, State::kNotSaved);
  const long stopped = InState(report, State::kStopped);
  const long not_started = InState(report, State::kNotStarted);
  const long findings = InState(report, State::kFinding);
  std::vector<std::string> lines{
      std::to_string(InState(report, State::kSaved)) + " of " + std::to_string(report.progress.size()) +
      " done, " + std::to_string(not_saved) + " not saved" + Some(stopped, "stopped") +
      Some(InState(report, State::kRunning), "running") +
      Some(InState(report, State::kNoMarker), "without a marker") + ", " + std::to_string(not_started) +
      " not started" + Some(findings, findings == 1 ? "with a finding" : "with findings")};
  if (not_saved + stopped > 0) {
    lines.push_back("to run again only the " + ToRunAgain(not_saved, stopped) +
                    ": mirvadex --redo-unsaved, then C:\\DUDU in DOS");
  }
  if (not_started > 0) {
    lines.push_back("C:\\DUDU in DOS goes on with the " + Counted(not_started, "drawing", "drawings") +
                    " not started");
  }
  return lines;
}

std::string SummaryLine(const PreflightReport& report) {
  // A per-drawing run checks only the drawings that its batch file has still
  // to start: those it finished are told by their progress lines.
  const std::string findings = report.finding_count == 0
                                   ? std::string("no findings")
                                   : Counted(report.finding_count, "finding", "findings");
  if (report.per_drawing && report.drawings_checked == 0) return "no drawing left to start, " + findings;
  const std::string checked = report.per_drawing ? " not started checked, " : " checked, ";
  return Counted(report.drawings_checked, "drawing", "drawings") + checked + findings;
}

std::vector<std::string> ReportLines(const PreflightReport& report) {
  std::vector<std::string> lines;
  for (const auto& drawing : report.progress) lines.push_back(ProgressLine(drawing));
  for (const auto& note : report.notes) lines.push_back("note: " + note);
  for (const auto& note : report.drive_notes) lines.push_back("note: " + note);
  if (!report.progress.empty()) {
    for (auto& line : ProgressSummary(report)) lines.push_back(std::move(line));
  }
  lines.push_back(SummaryLine(report));
  return lines;
}

int CheckStatus(const PreflightReport& report) {
  return report.finding_count == 0 && Unfinished(report) == 0 ? 0 : 1;
}

std::string HostPathText(const std::filesystem::path& path) {
  std::u32string wide;
  try {
    wide = path.u32string();
  } catch (const std::system_error&) {
    return std::string(path.string().size(), '?');
  }
  std::string text;
  for (const char32_t ch : wide)
    text.push_back(static_cast<char>(platform::UnicodeToCp437(ch).value_or('?')));
  return text;
}

std::string DriveText(const platform::DriveMap& drives, char drive) {
  const auto root = drives.Root(drive);
  if (!root) return platform::NoDriveText(drive);
  const bool from_host = drives.OriginOf(drive) == platform::DriveMap::Origin::kHost;
  return std::string("drive ") + drive + " is " + HostPathText(*root) + " (" +
         (from_host ? std::string(platform::HostDriveOrigin()) : std::string("MIRVADEX_DRIVE_") + drive) +
         ")";
}

std::string NoBatchFileAdvice(std::string_view run) {
  return "prepare a run with " + std::string(run) +
         ", or point MIRVADEX_DRIVE_C at the folder DOSBox mounts as C";
}

}  // namespace mirvadex::batch
