#include "watch/options.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace mirvadex::watch {

namespace {

constexpr std::string_view kLimitOption = "--limit";

std::optional<std::int64_t> UnitSeconds(char unit) {
  switch (unit) {
    case 's':
      return 1;
    case 'm':
      return 60;
    case 'h':
      return 60 * 60;
    default:
      return std::nullopt;
  }
}

UsageError BadLimit(std::string_view text) {
  return {"--limit takes a duration such as 90s, 30m or 1h (at most 24h), not '" + std::string(text) + "'"};
}

}  // namespace

std::optional<Seconds> ParseDuration(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const auto unit = UnitSeconds(text.back());
  if (!unit) return std::nullopt;
  const std::string_view digits = text.substr(0, text.size() - 1);
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error != std::errc() || end != digits.data() + digits.size() || count <= 0) return std::nullopt;
  if (count > kLongestLimit.count() / *unit) return std::nullopt;
  return Seconds{count * *unit};
}

std::string DurationText(Seconds duration) {
  const auto total = std::max<std::int64_t>(duration.count(), 0);
  const auto two = [](std::int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  if (total < 60) return std::to_string(total) + "s";
  if (total < 60 * 60) return std::to_string(total / 60) + "m" + two(total % 60) + "s";
  return std::to_string(total / 3600) + "h" + two(total / 60 % 60) + "m";
}

std::variant<WatchOptions, UsageError> ParseWatchArguments(const std::vector<std::string>& words) {
  WatchOptions options;
  std::size_t at = 0;
  bool limit_given = false;
  for (; at < words.size() && words[at] != "--"; ++at) {
    const std::string& word = words[at];
    std::string_view value;
    if (word == kLimitOption) {
      if (at + 1 == words.size()) return UsageError{"--limit needs a duration such as 90s, 30m or 1h"};
      value = words[++at];
    } else if (word.starts_with(std::string(kLimitOption) + "=")) {
      value = std::string_view(word).substr(kLimitOption.size() + 1);
    } else {
      return UsageError{"--watch takes --limit DURATION, then -- and the command that runs DOS, not '" +
                        word + "'"};
    }
    if (limit_given) return UsageError{"--limit is given twice"};
    const auto limit = ParseDuration(value);
    if (!limit) return BadLimit(value);
    options.limit = *limit;
    limit_given = true;
  }
  if (at == words.size() || at + 1 == words.size()) {
    return UsageError{"--watch needs -- and the command that starts DOS and C:\\DUDU"};
  }
  options.command.assign(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
  return options;
}

}  // namespace mirvadex::watch
