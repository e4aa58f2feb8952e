#include "platform/run_time_error.h"

#include <algorithm>
#include <string>

namespace mirvadex::platform {

std::string_view ErrorText(ErrorNumber number) {
  const auto entry = std::ranges::find(kErrorEntries, number, &ErrorEntry::number);
  return entry == kErrorEntries.end() ? "Unprintable error" : entry->text;
}

RunTimeError::RunTimeError(ErrorNumber number)
    : std::runtime_error("error " + std::to_string(ToInt(number))), number_(number) {}

void RaiseError(ErrorNumber number) { throw RunTimeError(number); }

}  // namespace mirvadex::platform
