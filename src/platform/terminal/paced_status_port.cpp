/*
 * Hands out retrace bits without waiting, counts the retraces they report and pays for them in one
 * sleep at the end of the frame. While owed_ is above zero, since_ holds the time of the first
 * one.
 */
#include "platform/terminal/paced_status_port.h"

#include <time.h>

#include <cerrno>
#include <utility>

namespace mirvadex::platform::terminal {

void SleepFor(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec want{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
  timespec left{};
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

PacedStatusPort::PacedStatusPort(Display& display, bool pacing, std::function<Clock::time_point()> now,
                                 std::function<void(std::chrono::nanoseconds)> sleep)
    : display_(display), pacing_(pacing), now_(std::move(now)), sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = SleepFor;
}

std::uint8_t PacedStatusPort::Read() {
  bit_ ^= 1;
  if (bit_ != 0 && pacing_) {
    if (!since_) since_ = now_();
    ++owed_;
  }
  return bit_;
}

void PacedStatusPort::EndOfFrame() {
  display_.Flush();
  if (!pacing_ || owed_ == 0) return;
  const auto owed = kRetrace * owed_;
  // The clock is read after Flush, so drawing time counts towards the debt: 12 retraces owe about
  // 1 ms, and 0.4 ms already spent leaves 0.6 ms.
  const auto spent = now_() - *since_;
  owed_ = 0;
  since_.reset();
  if (owed > spent) sleep_(std::chrono::duration_cast<std::chrono::nanoseconds>(owed - spent));
}

}  // namespace mirvadex::platform::terminal
