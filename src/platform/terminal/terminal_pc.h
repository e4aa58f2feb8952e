// The PC as a real terminal provides it: video memory shown through escape
// sequences on the primary screen, keys decoded from raw-mode input, and the
// terminal put back as it was found whatever ends the program.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace mirvadex::platform {

struct TerminalOptions {
  bool pacing = true;       // colour adapter writes paced like a CGA's retrace
  bool monochrome = false;  // a monochrome adapter, shown without colours
  // MIRVADEX_NO_PACING (set and not empty) turns the pacing off; NO_COLOR
  // (set and not empty), or a TERM without colours, gives a monochrome adapter.
  static TerminalOptions FromEnvironment();
};

// Whether a terminal of this TERM shows colours: not a dumb terminal, not a
// monochrome variant ("-mono", "-m"), not a plain VT100/VT220.
bool TermHasColours(std::string_view term);

// Why the program cannot run on these file descriptors (not a terminal, or
// smaller than 80 x 25), or nothing when it can.
std::optional<std::string> TerminalProblem(int in_fd, int out_fd);

class TerminalPc {
 public:
  // Puts the terminal into raw mode and installs the handlers that restore it.
  explicit TerminalPc(TerminalOptions options, int in_fd = 0, int out_fd = 1);
  ~TerminalPc();  // Restore()
  TerminalPc(const TerminalPc&) = delete;
  TerminalPc& operator=(const TerminalPc&) = delete;

  Pc& pc();
  // Flushes the screen, shows the cursor in the terminal's default shape at
  // the current position and restores the terminal modes. Idempotent.
  void Restore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirvadex::platform
