#include <ctime>
#include <string>

#include "platform/process/processes.h"

namespace mirvadex::platform {

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // One thread reads the time of day: localtime's shared result is safe here.
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return "(no time of day)";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

}  // namespace mirvadex::platform
