#include "platform/terminal/key_decoder.h"

#include <optional>

#include "platform/cp437.h"
#include "platform/terminal/pc_keys.h"

namespace mirvadex::platform::terminal {

namespace {

constexpr char kEsc = '\x1b';
// Longer than any key sequence; anything longer is junk to be skipped.
constexpr std::size_t kMaxSequence = 48;

// kitty's code for the Pause/Break key.
constexpr int kKittyPause = 57362;

// The xterm modifier parameter: 1 + a bit mask of shift 1, alt 2, ctrl 4.
Mods ModsFromParam(int param) {
  const int bits = param > 1 ? param - 1 : 0;
  return Mods{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

// A character key reported with its modifiers (kitty's CSI u, xterm's
// modifyOtherKeys).
std::optional<Key> CharWithMods(char32_t c, Mods mods) {
  switch (c) {
    case 9:
      return Key::Char(9);
    case 13:
      return Key::Char(13);
    case 27:
      return Key::Char(27);
    case 8:
    case 127:
      return Key::Char(8);
    default:
      break;
  }
  if (mods.ctrl && mods.alt && (c == 'c' || c == 'C')) return Key::Break();
  if (mods.alt) return AltKey(c);
  if (mods.ctrl) return CtrlKey(c);
  if (mods.shift && c >= 'a' && c <= 'z') c -= 'a' - 'A';
  const auto code = c < 128 ? UnicodeToCp437(c) : GlyphCode(c);
  if (!code || *code == 0) return std::nullopt;
  return Key::Char(*code);
}

std::optional<Key> KittyFunctional(int code, Mods mods) {
  if (code == kKittyPause) return Key::Break();
  if (code >= 57399 && code <= 57408) return CharWithMods(U'0' + (code - 57399), mods);
  static constexpr char kKeypadOps[] = {'.', '/', '*', '-', '+', '\r', '='};
  if (code >= 57409 && code <= 57415)
    return CharWithMods(static_cast<char32_t>(kKeypadOps[code - 57409]), mods);
  static constexpr Nav kKeypadNav[] = {Nav::kLeft, Nav::kRight, Nav::kUp,  Nav::kDown, Nav::kPgUp,
                                       Nav::kPgDn, Nav::kHome,  Nav::kEnd, Nav::kIns,  Nav::kDel};
  if (code >= 57417 && code <= 57426) return NavKey(kKeypadNav[code - 57417], mods);
  return std::nullopt;
}

// The number in a "CSI n ~" key (and rxvt's $ ^ @ forms of it).
std::optional<Key> TildeKey(int code, Mods mods) {
  switch (code) {
    case 1:
    case 7:
      return NavKey(Nav::kHome, mods);
    case 2:
      return NavKey(Nav::kIns, mods);
    case 3:
      return NavKey(Nav::kDel, mods);
    case 4:
    case 8:
      return NavKey(Nav::kEnd, mods);
    case 5:
      return NavKey(Nav::kPgUp, mods);
    case 6:
      return NavKey(Nav::kPgDn, mods);
    default:
      break;
  }
  if (code >= 11 && code <= 15) return FunctionKey(code - 10, mods);
  if (code >= 17 && code <= 21) return FunctionKey(code - 11, mods);
  if (code == 23 || code == 24) return FunctionKey(code - 12, mods);
  // F13 to F20, which rxvt, PuTTY and the Linux console send for Shift-F3 to
  // Shift-F10 (their Shift-F1 and Shift-F2 are F11 and F12).
  static constexpr int kShifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (code == kShifted[i]) {
      mods.shift = true;
      return FunctionKey(3 + i, mods);
    }
  }
  return std::nullopt;
}

struct Csi {
  std::string_view params;
  std::string_view intermediates;
  char final = 0;
};

// The numbers of a parameter string, the first of each ':' group; a missing
// number is 0.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers{0};
  bool in_sub = false;
  for (const char c : params) {
    if (c == ';') {
      numbers.push_back(0);
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (IsDigit(static_cast<unsigned char>(c)) && !in_sub) {
      int& n = numbers.back();
      if (n < 1'000'000) n = n * 10 + (c - '0');
    }
  }
  return numbers;
}

// The final letters that CSI and SS3 forms share: the cursor keys, Home,
// End and F1 to F4.
std::optional<Key> CursorOrFunctionKey(char final, Mods mods) {
  switch (final) {
    case 'A':
      return NavKey(Nav::kUp, mods);
    case 'B':
      return NavKey(Nav::kDown, mods);
    case 'C':
      return NavKey(Nav::kRight, mods);
    case 'D':
      return NavKey(Nav::kLeft, mods);
    case 'H':
      return NavKey(Nav::kHome, mods);
    case 'F':
      return NavKey(Nav::kEnd, mods);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final - 'P' + 1, mods);
    default:
      return std::nullopt;
  }
}

std::optional<Key> CsiKey(const Csi& csi, bool alt) {
  if (!csi.params.empty() && csi.params.front() >= '<') return std::nullopt;  // private: replies, not keys
  if (!csi.intermediates.empty()) return std::nullopt;
  const std::vector<int> n = Numbers(csi.params);
  Mods mods = ModsFromParam(n.size() > 1 ? n[1] : 0);
  mods.alt = mods.alt || alt;
  if (const auto key = CursorOrFunctionKey(csi.final, mods)) return key;
  switch (csi.final) {
    case 'Z':
      return Key::Extended(scan::kShiftTab);
    case 'a':  // rxvt: Shift with the arrows, which the PC does not tell apart
      return NavKey(Nav::kUp, mods);
    case 'b':
      return NavKey(Nav::kDown, mods);
    case 'c':
      return NavKey(Nav::kRight, mods);
    case 'd':
      return NavKey(Nav::kLeft, mods);
    case 'u':
      if (n[0] == 9 && mods.shift) return Key::Extended(scan::kShiftTab);
      if (n[0] >= 57344) return KittyFunctional(n[0], mods);
      return CharWithMods(static_cast<char32_t>(n[0]), mods);
    case '~':
      if (n[0] == 27 && n.size() > 2) return CharWithMods(static_cast<char32_t>(n[2]), mods);
      return TildeKey(n[0], mods);
    case '$':  // rxvt: Shift, Ctrl, Ctrl-Shift
      mods.shift = true;
      return TildeKey(n[0], mods);
    case '^':
      mods.ctrl = true;
      return TildeKey(n[0], mods);
    case '@':
      if (csi.params.empty()) return std::nullopt;
      mods.ctrl = mods.shift = true;
      return TildeKey(n[0], mods);
    default:
      return std::nullopt;
  }
}

std::optional<Key> Ss3Key(char final, Mods mods) {
  if (const auto key = CursorOrFunctionKey(final, mods)) return key;
  switch (final) {
    case 'M':
      return Key::Char(13);
    case 'X':
      return Key::Char('=');
    default:
      break;
  }
  // rxvt: Ctrl with the arrows.
  static constexpr Nav kCtrlArrows[] = {Nav::kUp, Nav::kDown, Nav::kRight, Nav::kLeft};
  if (final >= 'a' && final <= 'd') {
    mods.ctrl = true;
    return NavKey(kCtrlArrows[final - 'a'], mods);
  }
  // The keypad in application mode.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final >= 'j' && final <= 'y') return Key::Char(static_cast<std::uint8_t>(kKeypad[final - 'j']));
  return std::nullopt;
}

enum class Outcome { kKey, kSwallow, kDrop, kIncomplete };

struct Parsed {
  Outcome outcome = Outcome::kSwallow;
  std::size_t used = 0;
  Key key{};
  bool skip_rest = false;  // an over-long sequence: skip to its final byte
};

Parsed Incomplete() { return Parsed{Outcome::kIncomplete, 0, {}, false}; }
Parsed Swallow(std::size_t used) { return Parsed{Outcome::kSwallow, used, {}, false}; }
Parsed Drop(std::size_t used) { return Parsed{Outcome::kDrop, used, {}, false}; }
Parsed KeyOf(std::optional<Key> key, std::size_t used) {
  if (!key) return Swallow(used);
  return Parsed{Outcome::kKey, used, *key, false};
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// One UTF-8 character at `at`.
Parsed ParseUtf8(std::string_view buf, std::size_t at, bool expired) {
  const auto lead = static_cast<unsigned char>(buf[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Drop(at + 1);
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= buf.size()) return expired ? Drop(buf.size()) : Incomplete();
    const auto b = static_cast<unsigned char>(buf[at + i]);
    const bool in_range = i == 1 ? (b >= low && b <= high) : IsContinuation(b);
    if (!in_range) return Drop(at + i);
    cp = (cp << 6) | (b & 0x3F);
  }
  const auto code = GlyphCode(cp);
  if (!code) return Drop(at + length);
  return Parsed{Outcome::kKey, at + length, Key::Char(*code), false};
}

// A control sequence whose parameters start at `at` (just after "ESC [").
Parsed ParseCsi(std::string_view buf, std::size_t at, bool expired, bool alt) {
  if (at < buf.size() && buf[at] == '[') {  // the Linux console's F1 to F5
    if (at + 1 >= buf.size()) return expired ? Swallow(buf.size()) : Incomplete();
    const char c = buf[at + 1];
    std::optional<Key> key;
    if (c >= 'A' && c <= 'E') key = FunctionKey(c - 'A' + 1, Mods{false, alt, false});
    return KeyOf(key, at + 2);
  }
  std::size_t i = at;
  while (i < buf.size() && buf[i] >= 0x30 && buf[i] <= 0x3F) ++i;
  const std::size_t params_end = i;
  // rxvt ends its Shift forms with '$', which is otherwise an intermediate.
  if (i < buf.size() && buf[i] == '$' && params_end > at &&
      buf.substr(at, params_end - at).find_first_not_of("0123456789;") == std::string_view::npos) {
    return KeyOf(CsiKey(Csi{buf.substr(at, params_end - at), {}, '$'}, alt), i + 1);
  }
  while (i < buf.size() && buf[i] >= 0x20 && buf[i] <= 0x2F) ++i;
  if (i >= buf.size()) {
    if (expired) return Swallow(buf.size());
    if (buf.size() > kMaxSequence) return Parsed{Outcome::kSwallow, buf.size(), {}, true};
    return Incomplete();
  }
  const char final = buf[i];
  if (final < 0x40 || final > 0x7E) return Swallow(i);  // broken off: the byte is taken on its own
  const Csi csi{buf.substr(at, params_end - at), buf.substr(params_end, i - params_end), final};
  return KeyOf(CsiKey(csi, alt), i + 1);
}

// "ESC O", optionally a modifier digit, then the final byte.
Parsed ParseSs3(std::string_view buf, std::size_t at, bool expired, bool alt) {
  std::size_t i = at;
  Mods mods;
  if (i < buf.size() && IsDigit(static_cast<unsigned char>(buf[i]))) {
    mods = ModsFromParam(buf[i] - '0');
    ++i;
  }
  if (i >= buf.size()) {
    if (!expired) return Incomplete();
    // Nothing followed: Alt with O, when it was only "ESC O".
    return i == at ? KeyOf(AltKey('O'), at) : Swallow(buf.size());
  }
  const char final = buf[i];
  if (static_cast<unsigned char>(final) < 0x20) return i == at ? KeyOf(AltKey('O'), at) : Swallow(i);
  mods.alt = mods.alt || alt;
  return KeyOf(Ss3Key(final, mods), i + 1);
}

Parsed ParseEscape(std::string_view buf, bool expired) {
  if (buf.size() == 1) return expired ? KeyOf(Key::Char(27), 1) : Incomplete();
  const auto next = static_cast<unsigned char>(buf[1]);
  if (next == '[') return ParseCsi(buf, 2, expired, false);
  if (next == 'O') return ParseSs3(buf, 2, expired, false);
  if (next == kEsc) {
    // Meta sent as an Esc prefix to a sequence (rxvt's Alt with the arrows),
    // or Esc pressed twice.
    if (buf.size() == 2) return expired ? KeyOf(Key::Char(27), 1) : Incomplete();
    if (buf[2] == '[') return ParseCsi(buf, 3, expired, true);
    if (buf[2] == 'O') return ParseSs3(buf, 3, expired, true);
    return KeyOf(Key::Char(27), 1);
  }
  if (next == 3) return KeyOf(Key::Break(), 2);  // Ctrl-Alt-C
  if (next >= 0x80) {
    const Parsed utf8 = ParseUtf8(buf, 1, expired);
    if (utf8.outcome == Outcome::kIncomplete) return utf8;
    return Swallow(utf8.used);
  }
  return KeyOf(AltKey(next), 2);
}

void Take(const Parsed& parsed, std::vector<Key>& keys, int& dropped) {
  if (parsed.outcome == Outcome::kKey) keys.push_back(parsed.key);
  if (parsed.outcome == Outcome::kDrop) ++dropped;
}

Parsed ParseOne(std::string_view buf, bool expired) {
  const auto b = static_cast<unsigned char>(buf[0]);
  if (b == 0x1B) return ParseEscape(buf, expired);
  if (b >= 0x80) return ParseUtf8(buf, 0, expired);
  if (b == 0) return KeyOf(Key::Extended(kCtrlAt), 1);
  if (b == 0x7F) return KeyOf(Key::Char(8), 1);
  return KeyOf(Key::Char(b), 1);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<Key>& keys) {
  pending_.append(bytes);
  std::string_view rest = pending_;
  while (!rest.empty()) {
    if (skipping_) {
      const auto c = static_cast<unsigned char>(rest.front());
      rest.remove_prefix(1);
      if (c >= 0x40 && c <= 0x7E) skipping_ = false;
      continue;
    }
    const Parsed parsed = ParseOne(rest, false);
    if (parsed.outcome == Outcome::kIncomplete) break;
    Take(parsed, keys, dropped_);
    skipping_ = parsed.skip_rest;
    rest.remove_prefix(parsed.used);
  }
  pending_.erase(0, pending_.size() - rest.size());
}

void KeyDecoder::Expire(std::vector<Key>& keys) {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const Parsed parsed = ParseOne(rest, true);
    Take(parsed, keys, dropped_);
    rest.remove_prefix(parsed.used);
  }
  pending_.clear();
}

int KeyDecoder::TakeDropped() {
  const int dropped = dropped_;
  dropped_ = 0;
  return dropped;
}

void KeyDecoder::Clear() {
  pending_.clear();
  skipping_ = false;
}

}  // namespace mirvadex::platform::terminal
