// --watch's arguments and the texts of its line.
#include "watch/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "watch/night_text.h"

namespace mirvadex::watch {
namespace {

using namespace std::chrono_literals;

TEST(WatchOptions, DurationsTakeAWholeNumberAndAUnit) {
  struct Case {
    std::string text;
    std::optional<Seconds> seconds;
  };
  for (const Case& c : {
           Case{"90s", 90s},
           Case{"30m", 30min},
           Case{"1h", 1h},
           Case{"24h", 24h},
           Case{"1440m", 24h},
           Case{"25h", std::nullopt},
           Case{"0s", std::nullopt},
           Case{"-5m", std::nullopt},
           Case{"+5m", std::nullopt},
           Case{"90", std::nullopt},
           Case{"s", std::nullopt},
           Case{"1.5h", std::nullopt},
           Case{"10M", std::nullopt},
           Case{"5 m", std::nullopt},
           Case{"99999999999999999999s", std::nullopt},
       }) {
    EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
  }
}

TEST(WatchOptions, TheCommandFollowsTheDoubleDashWithTheLimitBeforeIt) {
  const auto parsed = ParseWatchArguments({"--limit", "90s", "--", "dosbox", "-c", "DUDU", "--limit"});
  ASSERT_TRUE(std::holds_alternative<WatchOptions>(parsed));
  const auto& options = std::get<WatchOptions>(parsed);
  EXPECT_EQ(options.limit, 90s);
  EXPECT_EQ(options.command, (std::vector<std::string>{"dosbox", "-c", "DUDU", "--limit"}));

  const auto defaults = ParseWatchArguments({"--", "run.sh"});
  ASSERT_TRUE(std::holds_alternative<WatchOptions>(defaults));
  EXPECT_EQ(std::get<WatchOptions>(defaults).limit, kDefaultLimit);
  EXPECT_EQ(std::get<WatchOptions>(ParseWatchArguments({"--limit=2m", "--", "x"})).limit, 2min);
}

TEST(WatchOptions, WrongArgumentsSayWhat) {
  struct Case {
    std::vector<std::string> words;
    std::string says;
  };
  for (const Case& c : {
           Case{{}, "--watch needs -- and the command"},
           Case{{"--"}, "--watch needs -- and the command"},
           Case{{"dosbox"}, "not 'dosbox'"},
           Case{{"--limit"}, "--limit needs a duration"},
           Case{{"--limit", "10", "--", "x"}, "not '10'"},
           Case{{"--limit=", "--", "x"}, "not ''"},
           Case{{"--limit", "1m", "--limit", "2m", "--", "x"}, "--limit is given twice"},
       }) {
    const auto parsed = ParseWatchArguments(c.words);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.says;
    EXPECT_NE(std::get<UsageError>(parsed).text.find(c.says), std::string::npos)
        << std::get<UsageError>(parsed).text;
  }
}

TEST(WatchText, DurationsAndTheProgressLine) {
  EXPECT_EQ(DurationText(0s), "0s");
  EXPECT_EQ(DurationText(59s), "59s");
  EXPECT_EQ(DurationText(60s), "1m00s");
  EXPECT_EQ(DurationText(3599s), "59m59s");
  EXPECT_EQ(DurationText(3600s), "1h00m");
  EXPECT_EQ(DurationText(26h + 5min + 59s), "26h05m");

  NightProgress night;
  for (const DrawingState state : {DrawingState::kDone, DrawingState::kNotSaved, DrawingState::kStopped,
                                   DrawingState::kRunning, DrawingState::kToDo, DrawingState::kToDo}) {
    night.drawings.push_back(
        {"C:\\JOBS\\A\\PLAN" + std::to_string(night.drawings.size() + 1) + ".DWG", state});
  }
  // Three ended in 5 minutes less the running drawing's 2: a minute each,
  // for three more.
  const auto left = TimeLeft(Tally(night), 3, 5min, 2min);
  EXPECT_EQ(left, 1min);
  EXPECT_EQ(ProgressLine(Tally(night), 2min, 5min, left),
            "1 done, 1 not saved, 1 stopped, 2 to do; PLAN4 2m00s; 5m00s, ~1m00s left");
  EXPECT_EQ(TimeLeft(Tally(night), 0, 5min, 2min), std::nullopt);
  night.drawings[3].state = DrawingState::kDone;
  EXPECT_EQ(ProgressLine(Tally(night), 0s, 5min, std::nullopt),
            "2 done, 1 not saved, 1 stopped, 2 to do; 5m00s elapsed");
}

}  // namespace
}  // namespace mirvadex::watch
