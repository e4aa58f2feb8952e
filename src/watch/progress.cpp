#include "watch/progress.h"

#include <algorithm>

namespace mirvadex::watch {

std::size_t CountIn(const NightProgress& progress, DrawingState state) {
  return static_cast<std::size_t>(
      std::ranges::count_if(progress.drawings, [&](const WatchedDrawing& d) { return d.state == state; }));
}

bool NothingLeft(const NightProgress& progress) {
  return CountIn(progress, DrawingState::kToDo) == 0 && CountIn(progress, DrawingState::kRunning) == 0;
}

std::size_t RunningIndex(const NightProgress& progress) {
  const auto running = std::ranges::find_if(
      progress.drawings, [](const WatchedDrawing& d) { return d.state == DrawingState::kRunning; });
  return static_cast<std::size_t>(running - progress.drawings.begin());
}

}  // namespace mirvadex::watch
