// The PC as a real terminal provides it: video memory shown through escape
// sequences on the primary screen, keys decoded from raw-mode input, and the
// terminal put back as it was found whatever ends the program.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc.h"
#include "platform/terminal/terminal_type.h"

namespace mirvadex::platform {

struct TerminalOptions {
  bool pacing = true;       // colour adapter writes paced like a CGA's retrace
  bool monochrome = false;  // a monochrome adapter, shown without colours
  terminal::ColourDepth colours = terminal::ColourDepth::kAnsi16;
  terminal::GlyphSet glyphs = terminal::GlyphSet::kUtf8;
  bool cursor_colour = false;                       // OSC 12 for the cursor, OSC 112 at the end
  bool meta_modes = true;                           // xterm's Esc-prefixed Alt and Meta while running
  int esc_delay_ms = terminal::kDefaultEscDelayMs;  // how long a lone Esc waits for the rest of a key
  // MIRVADEX_NO_PACING (set and not empty) turns the pacing off; NO_COLOR
  // (set and not empty), or a TERM without colours, gives a monochrome
  // adapter; TERM, COLORTERM and XTERM_VERSION give the colour depth, the
  // locale the glyph set, ESCDELAY the Esc wait.
  static TerminalOptions FromEnvironment();
};

// How long a terminal asked to become 80 x 25 is given to do it.
inline constexpr std::chrono::milliseconds kResizeWait{500};

// Why the program cannot run on these file descriptors (not a terminal, a
// TERM that cannot place the cursor, smaller than 80 x 25), or nothing when
// it can. A terminal that is too small is first asked to become large
// enough (xterm's window operation) and given kResizeWait to do it.
std::optional<std::string> TerminalProblem(int in_fd, int out_fd, std::string_view term);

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
