#include "watch/night_text.h"

#include <string>

namespace mirvadex::watch {

std::string_view ShortName(std::string_view drawing) {
  const std::size_t cut = drawing.find_last_of("\\:");
  return cut == std::string_view::npos ? drawing : drawing.substr(cut + 1);
}

std::string_view OutcomeText(DrawingState state) {
  switch (state) {
    case DrawingState::kToDo:
      return "not started";
    case DrawingState::kRunning:
      return "started, AutoCAD has not returned yet";
    case DrawingState::kStopped:
      return "stopped part-way";
    case DrawingState::kDone:
      return "finished and saved";
    case DrawingState::kNotSaved:
      return "finished but not saved";
  }
  return "";
}

std::optional<Seconds> TimeLeft(const NightProgress& progress, long ended, Seconds elapsed,
                                Seconds running_for) {
  if (ended <= 0) return std::nullopt;
  const std::size_t running = RunningIndex(progress) < progress.drawings.size() ? 1 : 0;
  const auto to_run = static_cast<long>(CountIn(progress, DrawingState::kToDo) + running);
  const Seconds per_drawing = (elapsed - running_for * static_cast<long>(running)) / ended;
  const Seconds left = per_drawing * to_run - running_for * static_cast<long>(running);
  return std::max(left, Seconds{0});
}

std::string ProgressLine(const NightProgress& progress, Seconds running_for, Seconds elapsed,
                         std::optional<Seconds> left) {
  std::string line = std::to_string(CountIn(progress, DrawingState::kDone)) + " done, " +
                     std::to_string(CountIn(progress, DrawingState::kNotSaved)) + " not saved, " +
                     std::to_string(CountIn(progress, DrawingState::kStopped)) + " stopped, " +
                     std::to_string(CountIn(progress, DrawingState::kToDo)) + " to do; ";
  if (const std::size_t running = RunningIndex(progress); running < progress.drawings.size()) {
    const std::string_view name = ShortName(progress.drawings[running].drawing);
    line += std::string(name.substr(0, name.rfind('.'))) + " " + DurationText(running_for) + "; ";
  }
  line += DurationText(elapsed) + (left ? ", ~" + DurationText(*left) + " left" : " elapsed");
  return line;
}

}  // namespace mirvadex::watch
