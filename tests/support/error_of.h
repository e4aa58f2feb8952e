// The error number a call fails with, as the DOS program's numbering has it,
// so that the tests can state the expected number as the user would see it.
#pragma once

#include <ostream>

#include "platform/run_time_error.h"

namespace mirvadex::platform {

inline void PrintTo(ErrorNumber number, std::ostream* os) { *os << ToInt(number); }

}  // namespace mirvadex::platform

namespace mirvadex::test_support {

// The number `call` raises, or 0 when it returns.
template <typename Call>
int ErrorOf(Call&& call) {
  try {
    call();
  } catch (const platform::RunTimeError& error) {
    return platform::ToInt(error.number());
  }
  return 0;
}

}  // namespace mirvadex::test_support
