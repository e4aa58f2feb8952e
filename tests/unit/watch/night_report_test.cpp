// Where the night is told: the log, and the user's terminal or other output.
#include "watch/night_report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mirvadex::watch {
namespace {

struct Written {
  std::string user;
  std::string log;
  NightReport::Write ToUser() {
    return [this](std::string_view text) { user += text; };
  }
  NightReport::Write ToLog() {
    return [this](std::string_view text) { log += text; };
  }
};

const NightEvent kStarted{"2026-12-25 23:00:05", "PLAN1.DWG: started", false};
const NightEvent kHung{"2026-12-25 23:30:05", "PLAN1.DWG: hung", true};

TEST(NightReport, ElsewhereEveryEventIsALineAndTheLogGetsThemInDosLineEnds) {
  Written written;
  NightReport report(written.ToUser(), std::nullopt, written.ToLog());
  report.Event(kStarted);
  report.Progress("0 done, 0 not saved, 0 stopped, 1 to do; 5s elapsed");
  report.Event(kHung);
  report.ClearLine();
  EXPECT_EQ(written.user, "2026-12-25 23:00:05 PLAN1.DWG: started\n2026-12-25 23:30:05 PLAN1.DWG: hung\n");
  EXPECT_EQ(written.log, "2026-12-25 23:00:05 PLAN1.DWG: started\r\n2026-12-25 23:30:05 PLAN1.DWG: hung\r\n");
}

TEST(NightReport, OnATerminalTheLineIsRedrawnInPlaceWithTheNoticesAboveIt) {
  Written written;
  NightReport report(written.ToUser(), 12, written.ToLog());
  report.Progress("1 done, 4 to do");  // cut one short of the width: no wrap
  EXPECT_EQ(written.user, "\r1 done, 4 t");
  written.user.clear();
  report.Progress("1 done, 4 to do");
  EXPECT_EQ(written.user, "") << "an unchanged line is not sent again";
  report.Progress("2 done");
  EXPECT_EQ(written.user, "\r2 done     \r2 done");
  written.user.clear();
  report.Event(kStarted);
  EXPECT_EQ(written.user, "") << "a drawing's start is on the line";
  report.Event(kHung);
  EXPECT_EQ(written.user, "\r      \r23:30:05 PLAN1.DWG: hung\n\r2 done");
  written.user.clear();
  report.ClearLine();
  EXPECT_EQ(written.user, "\r      \r");
  EXPECT_EQ(written.log, "2026-12-25 23:00:05 PLAN1.DWG: started\r\n2026-12-25 23:30:05 PLAN1.DWG: hung\r\n");

  // Characters, not bytes, fill the terminal's columns.
  written.user.clear();
  report.Progress("PLAN\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(written.user, "\rPLAN\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST(NightReport, ALogThatCannotBeWrittenIsToldOnceAndTheNightGoesOn) {
  Written written;
  int tries = 0;
  NightReport report(written.ToUser(), std::nullopt, [&](std::string_view) {
    ++tries;
    throw std::runtime_error("C:\\DUDU.LOG: No space left on device");
  });
  report.Event(kStarted);
  report.Event(kHung);
  EXPECT_FALSE(report.log_whole());
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(written.user,
            "2026-12-25 23:00:05 PLAN1.DWG: started\n"
            "2026-12-25 23:00:05 the night's log cannot be written: C:\\DUDU.LOG: No space left on device\n"
            "2026-12-25 23:30:05 PLAN1.DWG: hung\n");
}

}  // namespace
}  // namespace mirvadex::watch
