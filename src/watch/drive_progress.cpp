#include "watch/drive_progress.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "batch/file_formats.h"
#include "platform/cp437.h"
#include "platform/dos/file_facts.h"
#include "platform/run_time_error.h"

namespace mirvadex::watch {

namespace {

using platform::FileFacts;
using State = batch::DrawingProgress::State;

// The drawing's DOS name, which is code page 437, as the user's UTF-8.
std::string Readable(std::string_view dos_text) {
  std::string text;
  for (const char c : dos_text)
    text += platform::Utf8(platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return text;
}

}  // namespace

// A drawing without a marker, and one whose state the check cannot tell,
// is neither to do nor being run: it counts with the stopped ones, which
// C:\DUDU skips too.
DrawingState DrawingStateOf(const batch::DrawingProgress& drawing) {
  switch (drawing.state) {
    case State::kNotStarted:
      return DrawingState::kToDo;
    case State::kRunning:
      return DrawingState::kRunning;
    case State::kSaved:
      return DrawingState::kDone;
    case State::kNotSaved:
      return DrawingState::kNotSaved;
    case State::kStopped:
    case State::kNoMarker:
    case State::kFinding:
      break;
  }
  return DrawingState::kStopped;
}

DriveProgress::DriveProgress(platform::Dos& dos)
    : dos_(dos), reading_(dos), host_(platform::MakeHostFiles()) {
  Show({true, {}});
}

// The host file a DOS path leads to now, for the looks between readings: a
// stat of it is all a look costs.
void DriveProgress::Watch(const std::string& path) {
  try {
    watched_.push_back(dos_.Resolve(path).host);
  } catch (const platform::RunTimeError&) {
    watched_.emplace_back();  // nowhere: the next look reads again
  }
}

void DriveProgress::Show(const batch::SetChanges& changes) {
  const batch::PreflightReport& report = reading_.report();
  const auto watched = [&](std::size_t i) {
    return WatchedDrawing{Readable(report.progress[i].drawing), DrawingStateOf(report.progress[i])};
  };
  if (changes.whole) {
    running_mark_ = report.set_found ? report.set->folder + "\\" + std::string(batch::kRunningMark) : "";
    progress_.drawings.clear();
    for (std::size_t i = 0; i < report.progress.size(); ++i) progress_.drawings.push_back(watched(i));
  } else {
    for (const std::size_t i : changes.drawings) progress_.drawings[i] = watched(i);
  }
  ++progress_.reading;
  watched_.clear();
  progress_.running_mark =
      !running_mark_.empty() && platform::Examine(dos_, running_mark_).kind == FileFacts::Kind::kFile;
  if (progress_.running_mark) Watch(running_mark_);
  // DOS renames the running drawing's marker when AutoCAD returns, and the
  // next drawing's when it starts it.
  for (const DrawingState state : {DrawingState::kRunning, DrawingState::kToDo}) {
    const auto at =
        std::ranges::find_if(progress_.drawings, [&](const WatchedDrawing& d) { return d.state == state; });
    if (at == progress_.drawings.end()) continue;
    // Watched even when it has gone while the set was read: the view is then
    // already old, and the next look reads again.
    Watch(report.progress[static_cast<std::size_t>(at - progress_.drawings.begin())].marker);
  }
}

bool DriveProgress::Changed() const {
  if (watched_.empty()) return true;
  return std::ranges::any_of(watched_, [&](const std::filesystem::path& path) {
    const auto status = host_->StatusOf(path, false);
    return !status || status->kind != platform::EntryStatus::Kind::kFile;
  });
}

const NightProgress& DriveProgress::Read() {
  if (Changed()) Show(reading_.ReadChanged());
  return progress_;
}

const NightProgress& DriveProgress::ReadWhole() {
  Show(reading_.ReadWhole());
  return progress_;
}

bool DriveProgress::ClearRunningMark() {
  if (running_mark_.empty() || platform::Examine(dos_, running_mark_).kind != FileFacts::Kind::kFile)
    return false;
  try {
    dos_.DeleteFile(running_mark_);
  } catch (const platform::RunTimeError&) {
    return false;
  }
  return true;
}

}  // namespace mirvadex::watch
