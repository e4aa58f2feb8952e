#include "platform/text.h"

#include <algorithm>

namespace mirvadex::platform {

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), UpperChar);
  return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return UpperChar(x) == UpperChar(y); });
}

}  // namespace mirvadex::platform
