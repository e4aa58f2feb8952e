/*
 * Answers questions about a terminal purely from strings the caller passes in: nothing here reads
 * the environment or keeps state. The colour depth comes from the first rule that matches, so the
 * order of the tests decides between overlapping names. The yes-or-no checks build on each other:
 * cursor colour needs colours, and colours need an addressable cursor. TERM is compared as spelt,
 * while the colour settings and the codeset are lowercased first.
 */
#include "platform/terminal/terminal_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace mirvadex::platform::terminal {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // Taking each byte as unsigned char matters: tolower is undefined for negative values other than
  // EOF, which a signed char above 0x7F would give.
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool Multiplexer(std::string_view term) { return term.starts_with("screen") || term.starts_with("tmux"); }

// PuTTY, and most terminals that send TERM=xterm, have xterm's 256-colour
// palette without saying so; only a name that counts fewer colours
// ("xterm-16color", "xterm-88color", "putty-8color") says otherwise.
bool CallsItselfXterm(std::string_view term) {
  bool family = false;
  for (std::string_view name : {"xterm", "putty"}) {
    // The name must end or go on with a dash: "xterm-16color" is family, "xtermfoo" is not.
    family = family || term == name || (term.starts_with(name) && term.substr(name.size()).starts_with("-"));
  }
  if (!family) return false;
  for (std::string_view fewer : {"-8color", "-16color", "-88color"}) {
    if (term.ends_with(fewer)) return false;
  }
  return true;
}

}  // namespace

ColourDepth ColourDepthOf(std::string_view term, std::string_view colorterm, std::string_view xterm_version) {
  const std::string colours = Lower(colorterm);
  if (colours == "truecolor" || colours == "24bit") return ColourDepth::kDirect;
  for (std::string_view direct :
       {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty", "contour"}) {
    // "xterm-kitty" must be caught before the xterm family test below, which would settle for 256
    // colours.
    if (term == direct || (term.starts_with(direct) && term.substr(direct.size()).starts_with("-"))) {
      return ColourDepth::kDirect;
    }
  }
  if (term.ends_with("-direct")) return ColourDepth::kDirect;
  // xterm puts XTERM_VERSION into its children's environment; inside tmux or
  // screen it is only left over from the terminal around them.
  if (!xterm_version.empty() && term.starts_with("xterm") && !Multiplexer(term)) return ColourDepth::kDirect;
  if (term.find("256col") != std::string_view::npos) return ColourDepth::kIndexed256;
  if (CallsItselfXterm(term)) return ColourDepth::kIndexed256;
  return ColourDepth::kAnsi16;
}

ColourChoice ColourChoiceOf(std::string_view value) {
  // Empty leaves the depth unset but valid, so a caller can tell it from a misspelt value, which
  // has no depth either.
  if (value.empty()) return {};
  const std::string choice = Lower(value);
  if (choice == "16") return {ColourDepth::kAnsi16};
  if (choice == "256") return {ColourDepth::kIndexed256};
  if (choice == "24bit" || choice == "truecolor") return {ColourDepth::kDirect};
  return {.depth = std::nullopt, .valid = false};
}

bool TermHasColours(std::string_view term) {
  if (!TermCanAddress(term)) return false;
  if (term.ends_with("-mono") || term.ends_with("-m")) return false;
  for (std::string_view plain : {"vt52", "vt100", "vt102", "vt220"}) {
    // Whole names only: "vt100" has no colours, but a longer name such as "vt100-color" passes.
    if (term == plain) return false;
  }
  return true;
}

bool TermCanAddress(std::string_view term) {
  for (std::string_view none : {"", "dumb", "unknown", "glasstty", "printer", "lpr", "tty33"}) {
    if (term == none) return false;
  }
  return true;
}

bool TermTakesCursorColour(std::string_view term) {
  return TermHasColours(term) && !term.starts_with("linux") && !term.starts_with("vt") &&
         !term.starts_with("cons");
}

bool TermTakesMetaModes(std::string_view term) { return !term.starts_with("xterm-kitty"); }

bool TermTakesResizeRequest(std::string_view term) { return !term.starts_with("xterm-kitty"); }

bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang) {
  // The first non-empty value is final: LC_ALL "C" gives false even when LANG is "en_US.UTF-8".
  std::string_view locale = !lc_all.empty() ? lc_all : !lc_ctype.empty() ? lc_ctype : lang;
  const std::size_t at = locale.find('@');  // a modifier: "de_DE.UTF-8@euro"
  if (at != std::string_view::npos) locale = locale.substr(0, at);
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string codeset = Lower(locale.substr(dot + 1));
  return codeset == "utf-8" || codeset == "utf8";
}

int EscDelayOf(std::string_view value, int fallback) {
  // Five digits at most keep the sum at or below 99999, so it cannot overflow; "000020" falls back
  // too.
  if (value.empty() || value.size() > 5) return fallback;
  int ms = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return fallback;
    ms = ms * 10 + (c - '0');
  }
  // Too large a value is not clamped: 10000 is kept, 10001 gives the fallback.
  return ms <= 10000 ? ms : fallback;
}

}  // namespace mirvadex::platform::terminal
