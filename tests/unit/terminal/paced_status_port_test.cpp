#include "platform/terminal/paced_status_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/memory_pc.h"

namespace mirvadex::platform::terminal {
namespace {

using namespace std::chrono_literals;

class PacedStatusPortTest : public ::testing::Test {
 protected:
  PacedStatusPort Port(bool pacing) {
    return PacedStatusPort(
        display, pacing, [this] { return now; }, [this](std::chrono::nanoseconds d) { sleeps.push_back(d); });
  }
  // What the window does for one cell: wait for the retrace to end, then
  // for the next to begin.
  static int StoreOneCell(StatusPort& port) {
    int reads = 0;
    while (++reads, (port.Read() & 1) != 0) {
    }
    while (++reads, (port.Read() & 1) == 0) {
    }
    return reads;
  }

  MemoryDisplay display;
  PacedStatusPort::Clock::time_point now{};
  std::vector<std::chrono::nanoseconds> sleeps;
};

TEST_F(PacedStatusPortTest, EachCellWaitsTwoReadsAndOwesOneRetrace) {
  PacedStatusPort port = Port(true);
  for (int cell = 0; cell < 3; ++cell) EXPECT_EQ(StoreOneCell(port), 2);
  EXPECT_EQ(port.owed_retraces(), 3);
}

TEST_F(PacedStatusPortTest, EndOfFrameShowsTheFrameAndSleepsOffWhatIsLeft) {
  PacedStatusPort port = Port(true);
  for (int cell = 0; cell < 120; ++cell) StoreOneCell(port);  // 10 ms owed
  now += 4ms;                                                 // spent drawing
  port.EndOfFrame();
  EXPECT_EQ(display.flushes, 1);
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0], PacedStatusPort::kRetrace * 120 - 4ms);
  EXPECT_EQ(port.owed_retraces(), 0);

  // A frame that took longer than its retraces owes nothing; the wait of an
  // earlier frame is not counted against the next.
  for (int cell = 0; cell < 12; ++cell) StoreOneCell(port);
  now += 5ms;
  port.EndOfFrame();
  EXPECT_EQ(sleeps.size(), 1u);
  now += 1s;
  for (int cell = 0; cell < 12; ++cell) StoreOneCell(port);
  port.EndOfFrame();
  ASSERT_EQ(sleeps.size(), 2u);
  EXPECT_EQ(sleeps[1], PacedStatusPort::kRetrace * 12);
}

TEST_F(PacedStatusPortTest, WithoutPacingOnlyFlushes) {
  PacedStatusPort port = Port(false);
  EXPECT_EQ(StoreOneCell(port), 2);
  port.EndOfFrame();
  EXPECT_EQ(display.flushes, 1);
  EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace mirvadex::platform::terminal
