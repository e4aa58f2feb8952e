// The error number a call fails with, as the DOS program's numbering has it,
// so that the tests can state the expected number as the user would see it.
#pragma once

#include "platform/run_time_error.h"
#include "support/printers.h"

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
