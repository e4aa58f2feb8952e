// What `mirvadex --watch [--limit DURATION] -- COMMAND [ARG...]` was told.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mirvadex::watch {

using Seconds = std::chrono::seconds;

// A drawing's AutoCAD session in DOSBox takes seconds to minutes; one that
// has run half an hour is taken for hung. Ending a session that would have
// finished costs that drawing a night; a hung one costs only this long.
inline constexpr Seconds kDefaultLimit{30 * 60};
inline constexpr Seconds kLongestLimit{24 * 60 * 60};

struct WatchOptions {
  Seconds limit = kDefaultLimit;     // how long a drawing may run
  std::vector<std::string> command;  // the user's command that runs DOS and C:\DUDU
};

// Why the arguments are not a watch's, said as a usage error says it.
struct UsageError {
  std::string text;
};

// The words after "--watch".
std::variant<WatchOptions, UsageError> ParseWatchArguments(const std::vector<std::string>& words);

// "90s", "30m", "1h": whole seconds, minutes or hours, from 1 second to a
// day. Nothing for anything else.
std::optional<Seconds> ParseDuration(std::string_view text);

// A duration as the line and the log show it: "42s", "12m05s", "1h02m".
std::string DurationText(Seconds duration);

}  // namespace mirvadex::watch
