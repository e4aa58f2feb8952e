// Every control sequence the program sends to a terminal, by name. Only
// sequences that xterm and its descendants (VTE, kitty, rxvt, tmux, screen,
// the Linux console) understand or ignore harmlessly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace mirvadex::platform::terminal::seq {

inline constexpr std::string_view kCsi = "\x1b[";

// Synchronized output: the terminal shows a frame only when it is complete.
inline constexpr std::string_view kSyncBegin = "\x1b[?2026h";
inline constexpr std::string_view kSyncEnd = "\x1b[?2026l";

inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kCursorUnderline = "\x1b[4 q";
inline constexpr std::string_view kCursorBlock = "\x1b[2 q";
inline constexpr std::string_view kCursorDefaultShape = "\x1b[0 q";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kResetAttributes = "\x1b[0m";
inline constexpr std::string_view kEraseScreen = "\x1b[2J";
// From the cursor to the end of the screen, in the current background.
inline constexpr std::string_view kEraseBelow = "\x1b[J";

// kitty's keyboard protocol, level 1: unambiguous Esc and modifiers, and
// the Pause key reported. Terminals without it ignore both.
inline constexpr std::string_view kPushKittyKeys = "\x1b[>1u";
inline constexpr std::string_view kPopKittyKeys = "\x1b[<u";

// xterm's metaSendsEscape (1036) and altSendsEscape (1039): Alt and Meta
// with a key send Esc and the key instead of the key with bit 7 set, which
// stock xterm does otherwise (Alt-E arrives as "å", Ctrl-Alt-C as C2 83).
// The user's own setting is saved first and put back at the end.
inline constexpr std::string_view kSaveMetaModes = "\x1b[?1036;1039s";
inline constexpr std::string_view kMetaSendsEscape = "\x1b[?1036;1039h";
inline constexpr std::string_view kRestoreMetaModes = "\x1b[?1036;1039r";

// The cursor's colour (OSC 12) and the terminal's own again (OSC 112).
inline constexpr std::string_view kResetCursorColour = "\x1b]112\x1b\\";

// G0 as DEC Special Graphics (line drawing) or as ASCII again.
inline constexpr std::string_view kLineDrawingSet = "\x1b(0";
inline constexpr std::string_view kAsciiSet = "\x1b(B";

inline std::string CursorTo(int row, int col) {
  if (row == 1 && col == 1) return std::string(kHome);
  std::string out(kCsi);
  out += std::to_string(row);
  if (col != 1) out += ";" + std::to_string(col);
  return out + "H";
}

inline std::string CursorColour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return "\x1b]12;#" + std::string(text) + "\x1b\\";
}

// xterm's window operation 8: make the text area `rows` x `cols`.
inline std::string ResizeRequest(int rows, int cols) {
  return std::string(kCsi) + "8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
}

}  // namespace mirvadex::platform::terminal::seq
