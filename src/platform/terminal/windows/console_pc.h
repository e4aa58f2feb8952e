// The PC as a Windows console provides it: video memory shown through an 80 x
// 25 console screen buffer of the program's own (so the user's screen comes
// back at the end), keys from the console's key records, Ctrl-Break from the
// console's control handler. It always works on the process's standard
// handles.
#pragma once

#include <memory>

#include "platform/pc.h"
#include "platform/terminal/host_pc.h"

namespace mirvadex::platform {

class ConsolePc final : public HostPc {
 public:
  // Takes the console over; a second one while the first is alive is a
  // logic error.
  explicit ConsolePc(TerminalOptions options);
  ~ConsolePc() override;  // Restore()

  Pc& pc() override;
  void Restore() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvadex::platform
