// Code page 437: the PC's character set, glyphs of the control range included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mirvadex::platform {

// The Unicode character that shows the glyph of a CP437 code. Code 0 shows
// as a blank, as on the PC.
char32_t Cp437ToUnicode(std::uint8_t code);

// The CP437 code of a Unicode character, or nothing when CP437 lacks it.
// Codes 0 to 127 map to themselves; the control-range glyphs (U+263A and
// so on) map to their codes 1 to 31 and 127.
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// The seven-bit character nearest to the glyph of a CP437 code, for a
// terminal that takes ASCII only: the letter without its accent, "+" "-" "|"
// for the lines, "#" for the blocks. Codes 32 to 126 are themselves.
char Cp437ToAscii(std::uint8_t code);

// The DEC Special Graphics character (sent while G0 is that set) that draws
// the glyph of a CP437 code, or nothing when the set has none. Double lines
// become single ones, the shades the checkerboard.
std::optional<char> Cp437ToLineDrawing(std::uint8_t code);

// UTF-8 encoding of one character.
std::string Utf8(char32_t ch);

}  // namespace mirvadex::platform
