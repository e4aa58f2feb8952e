/*
 * Maps keys and their modifiers to the codes a PC keyboard gives, either extended scan codes or
 * plain characters. The functions keep no state between calls; those that return an optional leave
 * it empty when there is no such key, and the caller decides what to do then.
 */
#include "platform/terminal/pc_keys.h"

#include "platform/cp437.h"

namespace mirvadex::platform::terminal {

Key NavKey(Nav nav, Mods mods) {
  struct Codes {
    std::uint8_t plain, ctrl, alt;
  };
  // Rows are picked by the numeric value of nav, so they must stay in the order of the Nav enum.
  static constexpr Codes kCodes[] = {{scan::kUp, kCtrlUp, kAltUp},
                                     {scan::kDown, kCtrlDown, kAltDown},
                                     {scan::kLeft, scan::kCtrlLeft, kAltLeft},
                                     {scan::kRight, scan::kCtrlRight, kAltRight},
                                     {scan::kHome, scan::kCtrlHome, kAltHome},
                                     {scan::kEnd, scan::kCtrlEnd, kAltEnd},
                                     {scan::kPgUp, scan::kCtrlPgUp, kAltPgUp},
                                     {scan::kPgDn, scan::kCtrlPgDn, kAltPgDn},
                                     {scan::kIns, kCtrlIns, kAltIns},
                                     {scan::kDel, kCtrlDel, kAltDel}};
  const Codes& codes = kCodes[static_cast<int>(nav)];
  if (mods.alt) return Key::Extended(codes.alt);
  if (mods.ctrl) return Key::Extended(codes.ctrl);
  return Key::Extended(codes.plain);
}

Key FunctionKey(int n, Mods mods) {
  // F11 and F12 have base codes of their own, so the offset starts again from zero: n = 12 gives i
  // = 1, one past the F11 code.
  const bool low = n <= 10;
  const int i = low ? n - 1 : n - 11;
  std::uint8_t base = low ? scan::kF1 : scan::kF11;
  if (mods.alt) {
    base = low ? scan::kAltF1 : scan::kAltF11;
  } else if (mods.ctrl) {
    base = low ? scan::kCtrlF1 : scan::kCtrlF11;
  } else if (mods.shift) {
    base = low ? scan::kShiftF1 : scan::kShiftF11;
  }
  return Key::Extended(static_cast<std::uint8_t>(base + i));
}

// ASCII only, which lets AltKey narrow the character to char without loss.
bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

std::optional<Key> AltKey(char32_t c) {
  if (IsLetter(c)) return Key::Extended(scan::AltLetter(static_cast<char>(c)));
  if (IsDigit(c)) return Key::Extended(scan::AltDigit(static_cast<char>(c)));
  return std::nullopt;
}

std::optional<Key> CtrlKey(char32_t c) {
  // The low five bits are the letter's place in the alphabet in either case: 'c' (0x63) and 'C'
  // (0x43) both give 3.
  if (IsLetter(c)) return Key::Char(static_cast<std::uint8_t>(c & 0x1F));
  switch (c) {
    case '@':
    case ' ':
    case '2':
      return Key::Extended(kCtrlAt);
    case '[':
      return Key::Char(27);
    case '\\':
      return Key::Char(28);
    case ']':
      return Key::Char(29);
    case '^':
    case '6':
      return Key::Char(30);
    case '_':
    case '-':
      return Key::Char(31);
    default:
      return std::nullopt;
  }
}

std::optional<std::uint8_t> GlyphCode(char32_t ch) {
  const auto code = UnicodeToCp437(ch);
  if (!code || !IsTypedAsCharacter(*code)) return std::nullopt;
  return code;
}

}  // namespace mirvadex::platform::terminal
