// The display status port of a colour adapter whose retraces take real time,
// so that code timed by the retrace (the exploding window) runs at a CGA's
// pace; the debt is slept off once a frame instead of spun away cell by cell.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/pc.h"

namespace mirvadex::platform::terminal {

class PacedStatusPort : public StatusPort {
 public:
  using Clock = std::chrono::steady_clock;
  // A horizontal retrace begins after each of the 200 visible lines of a 60 Hz frame.
  static constexpr std::chrono::nanoseconds kRetrace{1'000'000'000 / 12'000};

  PacedStatusPort(Display& display, bool pacing, std::function<Clock::time_point()> now = Clock::now,
                  std::function<void(std::chrono::nanoseconds)> sleep = nullptr);

  // Alternates 0, 1, 0, 1 ...: "wait while in retrace, then wait for the next
  // one" ends at the second read, and each reported start owes one retrace.
  std::uint8_t Read() override;
  // Shows the frame, then sleeps off what its retraces owe less the time
  // already spent since the first of them.
  void EndOfFrame() override;

  long owed_retraces() const { return owed_; }

 private:
  Display& display_;
  bool pacing_;
  std::function<Clock::time_point()> now_;
  std::function<void(std::chrono::nanoseconds)> sleep_;
  std::uint8_t bit_ = 1;
  long owed_ = 0;
  std::optional<Clock::time_point> since_;
};

// nanosleep for the whole duration, resumed after signals.
void SleepFor(std::chrono::nanoseconds duration);

}  // namespace mirvadex::platform::terminal
