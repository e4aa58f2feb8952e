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

std::optional<Seconds> TimeLeft(const Tally& tally, long ended, Seconds elapsed, Seconds running_for) {
  if (ended <= 0) return std::nullopt;
  const std::size_t running = tally.In(DrawingState::kRunning) > 0 ? 1 : 0;
  const auto to_run = static_cast<long>(tally.In(DrawingState::kToDo) + running);
  const Seconds per_drawing = (elapsed - running_for * static_cast<long>(running)) / ended;
  const Seconds left = per_drawing * to_run - running_for * static_cast<long>(running);
  return std::max(left, Seconds{0});
}

std::string ProgressLine(const Tally& tally, Seconds running_for, Seconds elapsed,
                         std::optional<Seconds> left) {
  std::string line = std::to_string(tally.In(DrawingState::kDone)) + " done, " +
                     std::to_string(tally.In(DrawingState::kNotSaved)) + " not saved, " +
                     std::to_string(tally.In(DrawingState::kStopped)) + " stopped, " +
                     std::to_string(tally.In(DrawingState::kToDo)) + " to do; ";
  if (tally.In(DrawingState::kRunning) > 0) {
    const std::string_view name = ShortName(tally.running);
    line += std::string(name.substr(0, name.rfind('.'))) + " " + DurationText(running_for) + "; ";
  }
  line += DurationText(elapsed) + (left ? ", ~" + DurationText(*left) + " left" : " elapsed");
  return line;
}

}  // namespace mirvadex::watch
