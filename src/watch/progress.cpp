#include "watch/progress.h"

namespace mirvadex::watch {

Tally::Tally(const NightProgress& progress) {
  for (const WatchedDrawing& d : progress.drawings) {
    if (d.state == DrawingState::kRunning && In(DrawingState::kRunning) == 0) running = d.drawing;
    ++in[static_cast<std::size_t>(d.state)];
  }
}

}  // namespace mirvadex::watch
