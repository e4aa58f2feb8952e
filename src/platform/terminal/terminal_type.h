// What a terminal can show, told from the environment it gave the program
// (TERM, COLORTERM, MIRVADEX_COLORS, the locale). Portable: no terminal is touched.
#pragma once

#include <optional>
#include <string_view>

namespace mirvadex::platform::terminal {

// How the PC's 16 colours are sent: as the 16 ANSI colours (which the
// terminal's theme paints as it likes), as the nearest entries of the
// 256-colour palette, or as the PC's own colours in 24 bits.
enum class ColourDepth { kAnsi16, kIndexed256, kDirect };

// How code page 437 glyphs are sent: as UTF-8, or, where the locale's
// character set is not UTF-8, as seven-bit bytes only: DEC Special Graphics
// for the lines and the nearest ASCII character for the rest.
enum class GlyphSet { kUtf8, kAscii };

// COLORTERM "truecolor" or "24bit", or a terminal known to take 24-bit
// colours (kitty, alacritty, foot, WezTerm, a "-direct" TERM, xterm itself
// outside tmux and screen); 256 for a TERM with "256color" and for any that
// calls itself xterm or PuTTY without naming fewer colours ("xterm-16color"),
// since nearly all of them have that palette; 16 for the rest: the Linux
// console (whose palette is the PC's), rxvt's 88, tmux and screen without a
// 256-colour TERM (they paint through the terminal around them).
ColourDepth ColourDepthOf(std::string_view term, std::string_view colorterm, std::string_view xterm_version);

// The user's own choice, MIRVADEX_COLORS: "16", "256", "24bit" or
// "truecolor" (any case); nothing when unset or empty.
struct ColourChoice {
  std::optional<ColourDepth> depth;
  bool valid = true;  // false for any other value
};
ColourChoice ColourChoiceOf(std::string_view value);

// Whether a terminal of this TERM shows colours: not a dumb terminal, not a
// monochrome variant ("-mono", "-m"), not a plain VT100/VT220.
bool TermHasColours(std::string_view term);

// Whether a terminal of this TERM can place the cursor: not unset, not
// "dumb", not a glass or paper terminal.
bool TermCanAddress(std::string_view term);

// Whether OSC 12 (the cursor's colour) is understood or ignored quietly: the
// Linux console and the VT terminals would print what follows it.
bool TermTakesCursorColour(std::string_view term);

// Whether xterm's Meta modes (1036, 1039) are asked for: everywhere but in
// kitty, which sends Alt as an Esc prefix anyway and logs every private
// mode it does not know.
bool TermTakesMetaModes(std::string_view term);

// Whether a terminal that is too small is asked to grow (xterm's window
// operation 8, which xterm with allowWindowOps, urxvt and VTE honour and
// others ignore): everywhere but in kitty, which logs the request.
bool TermTakesResizeRequest(std::string_view term);

// The character set of the locale that LC_ALL, LC_CTYPE and LANG name (the
// first that is set and not empty, as POSIX has it) is UTF-8.
bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

// How long a lone Esc waits for the rest of a sequence before it counts as
// the Esc key. Sequences arrive in one burst; a person cannot type Esc and
// the next key this close together. Over a slow link ESCDELAY raises it.
inline constexpr int kDefaultEscDelayMs = 20;

// ESCDELAY, in milliseconds as curses reads it; `fallback` when unset or
// not a number from 0 to 10000.
int EscDelayOf(std::string_view value, int fallback);

}  // namespace mirvadex::platform::terminal
