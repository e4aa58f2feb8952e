// Turns the key records of a Windows console (KEY_EVENT_RECORD: key down or
// up, virtual-key code, character as UTF-16, modifier state) into PC keys.
// Plain data in and out, so that it runs and is tested on every host.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace mirvadex::platform::terminal {

// The fields of one console key record; the values are the console's own
// (virtual-key codes, control-key state bits).
struct ConsoleKeyRecord {
  bool down = true;
  std::uint16_t repeat = 1;
  std::uint16_t virtual_key = 0;
  char16_t ch = 0;
  std::uint32_t state = 0;
};

namespace console_state {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
}  // namespace console_state

class ConsoleKeyReader {
 public:
  // Appends the PC keys that `record` stands for (none for a key release, a
  // lone modifier or a key the PC does not have).
  void Feed(const ConsoleKeyRecord& record, std::vector<Key>& keys);

  // How many characters were dropped since the last call because code page
  // 437 has no glyph for them.
  int TakeDropped();

 private:
  int dropped_ = 0;
};

}  // namespace mirvadex::platform::terminal
