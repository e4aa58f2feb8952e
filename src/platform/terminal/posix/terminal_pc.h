// The PC as a POSIX terminal provides it: video memory shown through escape
// sequences on the primary screen, keys decoded from raw-mode input, and the
// terminal put back as it was found whatever ends the program.
#pragma once

#include <memory>

#include "platform/pc.h"
#include "platform/terminal/host_pc.h"

namespace mirvadex::platform {

class TerminalPc final : public HostPc {
 public:
  // Puts the terminal into raw mode and installs the handlers that restore it.
  explicit TerminalPc(TerminalOptions options, int in_fd = 0, int out_fd = 1);
  ~TerminalPc() override;  // Restore()

  Pc& pc() override;
  void Restore() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvadex::platform
