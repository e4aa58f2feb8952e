#include "watch/watch.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>

#include "batch/batch.h"
#include "batch/preflight.h"
#include "batch/set_swap.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_facts.h"
#include "platform/process/processes.h"
#include "platform/run_time_error.h"
#include "platform/terminal/output_terminal.h"
#include "watch/drive_progress.h"
#include "watch/night.h"
#include "watch/night_report.h"
#include "watch/options.h"

namespace mirvadex::watch {

namespace {

using platform::FileFacts;

void Refuse(const std::string& text) { std::fputs(("mirvadex: " + text + "\n").c_str(), stderr); }

void Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string Since(const platform::Dos& dos, const std::string& path) {
  const auto written = std::chrono::file_clock::to_sys(platform::Examine(dos, path).modified);
  return platform::LocalTimeText(std::chrono::time_point_cast<std::chrono::system_clock::duration>(written));
}

bool AllSaved(platform::Dos& dos) {
  const batch::PreflightReport report = batch::CheckBatchRun(dos);
  return !report.progress.empty() &&
         std::ranges::all_of(report.progress, [](const batch::DrawingProgress& d) {
           return d.state == batch::DrawingProgress::State::kSaved;
         });
}

Watched Watch(const WatchOptions& options) {
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  DriveProgress drive(dos);
  if (const auto why = WhyNotWatchable(dos, drive)) {
    Refuse(*why);
    return {1, false};
  }
  if (Tally(drive.Read()).NothingLeft()) {
    Print("nothing to watch: every drawing of C:\\DUDU.BAT has been started\n");
    return {AllSaved(dos) ? 0 : 1, true};
  }
  const std::filesystem::path log = dos.Resolve(kNightLog).host;
  try {
    platform::AppendToFile(log, "");
  } catch (const std::system_error& error) {
    Refuse(std::string(kNightLog) + ", the night's log, cannot be written: " + error.what());
    return {1, false};
  }
  NightReport report(Print, platform::OutputTerminalColumns(),
                     [&](std::string_view text) { platform::AppendToFile(log, std::string(text)); });
  const auto processes = platform::MakeProcesses();
  Night night(*processes, drive, report,
              {options, dos.Resolve(kCommandOutput).host, std::string(kCommandOutput)});
  const NightEnd end = night.Run();
  report.ClearLine();
  Print(std::string(end == NightEnd::kNothingLeft ? "every drawing of the night has ended"
                                                  : "the watch stopped") +
        "; the night's log is " + std::string(kNightLog) + "\n");
  return {AllSaved(dos) ? 0 : 1, true};
}

}  // namespace

std::optional<std::string> WhyNotWatchable(const platform::Dos& dos, DriveProgress& drive) {
  const NightProgress& progress = drive.Read();
  if (!drive.report().per_drawing) {
    if (platform::Examine(dos, batch::kBatchFile).kind != FileFacts::Kind::kFile) {
      return "there is no C:\\DUDU.BAT: run mirvadex --per-drawing first";
    }
    return "C:\\DUDU.BAT is not a per-drawing run, which --watch needs (see mirvadex --per-drawing)";
  }
  if (drive.report().set_form == batch::SetForm::kEarlier) {
    return "C:\\DUDU.BAT is of an earlier form, which does not mark a drawing started: run mirvadex "
           "--per-drawing again to watch its night";
  }
  // A replacement of the set that a kill cut short is put right by the next
  // run that writes C:\DUDU.BAT; until then the set may not be whole.
  const auto swaps = batch::InterruptedSwapFindings(dos, batch::SetRunBy(dos), std::nullopt);
  if (!swaps.empty()) {
    return swaps.front().folder + ": " + swaps.front().text + "; the watch changes nothing and starts no DOS";
  }
  if (progress.running_mark) {
    // Two DOSes on one set would each take the same drawings.
    return drive.running_mark() + " says that a DOS has been running C:\\DUDU since " +
           Since(dos, drive.running_mark()) +
           ". If none is (a reset or a kill left the mark), delete that file and start the watch again.";
  }
  return std::nullopt;
}

Watched WatchNight(const std::vector<std::string>& words) {
  const auto parsed = ParseWatchArguments(words);
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    Refuse(error->text + " (see --help)");
    return {2, false};
  }
  try {
    return Watch(std::get<WatchOptions>(parsed));
  } catch (const platform::RunTimeError& error) {
    Refuse(std::string("the drive cannot be read: ") + std::string(platform::ErrorText(error.number())));
    return {1, false};
  }
}

}  // namespace mirvadex::watch
