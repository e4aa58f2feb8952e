#include "platform/terminal/output_terminal.h"

#include <unistd.h>

#include "platform/terminal/posix/tty.h"

namespace mirvadex::platform {

std::optional<int> OutputTerminalColumns() {
  if (::isatty(STDOUT_FILENO) == 0) return std::nullopt;
  const auto size = terminal::QueryWindowSize(STDOUT_FILENO);
  return size ? size->cols : 80;
}

}  // namespace mirvadex::platform
