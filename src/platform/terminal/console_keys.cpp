#include "platform/terminal/console_keys.h"

#include <optional>
#include <utility>

#include "platform/terminal/pc_keys.h"

namespace mirvadex::platform::terminal {

namespace {

namespace vk {
constexpr std::uint16_t kTab = 0x09;
constexpr std::uint16_t kMenu = 0x12;    // Alt
constexpr std::uint16_t kCancel = 0x03;  // Ctrl-Break, which arrives as a signal too
constexpr std::uint16_t kPrior = 0x21;
constexpr std::uint16_t kInsert = 0x2D;
constexpr std::uint16_t kDelete = 0x2E;
constexpr std::uint16_t kF1 = 0x70;
constexpr std::uint16_t kF12 = 0x7B;
}  // namespace vk

Mods ModsOf(std::uint32_t state) {
  using namespace console_state;
  return Mods{(state & kShift) != 0, (state & (kLeftAlt | kRightAlt)) != 0,
              (state & (kLeftCtrl | kRightCtrl)) != 0};
}

// AltGr arrives as right Alt with left Ctrl; what it types is a character.
bool IsAltGr(std::uint32_t state) {
  using namespace console_state;
  return (state & kRightAlt) != 0 && (state & kLeftCtrl) != 0;
}

std::optional<Nav> NavOf(std::uint16_t virtual_key) {
  // PgUp, PgDn, End, Home, Left, Up, Right, Down, then Ins and Del.
  static constexpr Nav kPad[] = {Nav::kPgUp, Nav::kPgDn, Nav::kEnd,   Nav::kHome,
                                 Nav::kLeft, Nav::kUp,   Nav::kRight, Nav::kDown};
  if (virtual_key >= vk::kPrior && virtual_key < vk::kPrior + 8) return kPad[virtual_key - vk::kPrior];
  if (virtual_key == vk::kInsert) return Nav::kIns;
  if (virtual_key == vk::kDelete) return Nav::kDel;
  return std::nullopt;
}

bool IsSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

}  // namespace

void ConsoleKeyReader::Feed(const ConsoleKeyRecord& record, std::vector<Key>& keys) {
  std::optional<Key> key;
  bool dropped = false;
  const Mods mods = ModsOf(record.state);
  const char32_t ch = record.ch;
  if (!record.down) {
    // A character typed as Alt with digits on the keypad comes with the
    // release of Alt.
    if (record.virtual_key != vk::kMenu || ch == 0) return;
    const auto code = ch < 128 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(ch)) : GlyphCode(ch);
    if (code && *code != 0) {
      keys.push_back(Key::Char(*code));
    } else {
      ++dropped_;
    }
    return;
  }
  if (record.virtual_key >= vk::kF1 && record.virtual_key <= vk::kF12) {
    key = FunctionKey(record.virtual_key - vk::kF1 + 1, mods);
  } else if (const auto nav = NavOf(record.virtual_key); nav && ch == 0) {
    key = NavKey(*nav, mods);
  } else if (record.virtual_key == vk::kTab && mods.shift && !mods.alt && !mods.ctrl) {
    key = Key::Extended(scan::kShiftTab);
  } else if (record.virtual_key == vk::kCancel) {
    return;
  } else if (mods.alt && !IsAltGr(record.state)) {
    // Alt with a letter or digit key, whatever the layout makes of it.
    key = AltKey(IsLetter(ch) || IsDigit(ch) ? ch : static_cast<char32_t>(record.virtual_key));
  } else if (ch == 0) {
    if (mods.ctrl) key = CtrlKey(static_cast<char32_t>(record.virtual_key));
  } else if (ch < 128) {
    key = Key::Char(static_cast<std::uint8_t>(ch));
  } else if (const auto code = IsSurrogate(record.ch) ? std::nullopt : GlyphCode(ch)) {
    key = Key::Char(*code);
  } else {
    // No glyph in code page 437; a character beyond the 16-bit range comes
    // as two halves and counts once, at its second.
    dropped = record.ch < 0xD800 || record.ch > 0xDBFF;
  }
  const int repeat = record.repeat > 0 ? record.repeat : 1;
  for (int i = 0; i < repeat; ++i) {
    if (key) keys.push_back(*key);
    if (dropped) ++dropped_;
  }
}

int ConsoleKeyReader::TakeDropped() { return std::exchange(dropped_, 0); }

}  // namespace mirvadex::platform::terminal
