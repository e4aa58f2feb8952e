// The field rule over arbitrary answers: it never fails, and a field is never
// longer than the answer it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  if (const auto field = mirvadex::console::ParseField(answer)) {
    if (field->size() > answer.size()) std::abort();
  }
  return 0;
}
