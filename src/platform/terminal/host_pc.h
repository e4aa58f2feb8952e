// The PC as this build's host shows it: video memory on the user's terminal
// or console, keys read from it, and the screen put back as it was found
// whatever ends the program. posix/ provides it on a terminal, windows/ on a
// console; MakeHostPc() gives the one this build runs on.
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
  // adapter; MIRVADEX_COLORS (16, 256, 24bit), else TERM, COLORTERM and
  // XTERM_VERSION give the colour depth, the locale the glyph set, ESCDELAY
  // the Esc wait. A console host reads only what it can use.
  static TerminalOptions FromEnvironment();
};

// How long a terminal asked to become 80 x 25 is given to do it.
inline constexpr std::chrono::milliseconds kResizeWait{500};

// Why the program cannot run on these file descriptors (not a terminal, a
// TERM that cannot place the cursor, a MIRVADEX_COLORS it does not know,
// smaller than 80 x 25), or nothing when
// it can. A terminal that is too small is first asked to become large
// enough (xterm's window operation) and given kResizeWait to do it.
std::optional<std::string> TerminalProblem(int in_fd, int out_fd, std::string_view term);

class HostPc {
 public:
  virtual ~HostPc() = default;
  HostPc(const HostPc&) = delete;
  HostPc& operator=(const HostPc&) = delete;

  virtual Pc& pc() = 0;
  // Flushes the screen, shows the cursor in the host's default shape at the
  // current position and gives the terminal or console back as it was found.
  // Idempotent; the destructor does it too.
  virtual void Restore() = 0;

 protected:
  HostPc() = default;
};

// This build's PC on the standard input and output, which TerminalProblem()
// has passed. One at a time in a process.
std::unique_ptr<HostPc> MakeHostPc(TerminalOptions options);

// The lines of --help that differ by host: the screen the program needs,
// where its settings and error numbers are told (a manual page, or the
// notes of the Windows zip), and this host's Ctrl-Break. Starts with a blank
// (it follows the drives' sentence) and ends with a line end.
std::string_view HostScreenHelp();

}  // namespace mirvadex::platform
