/*
 * Feeds queued keys to a reader in order, throwing KeysExhausted instead of waiting when none
 * remain, and reads screen text back from video memory.
 */
#include "platform/memory_pc.h"

namespace mirvadex::platform {

void KeyQueue::Type(std::string_view text) {
  for (const char c : text) Push(Key::Char(static_cast<std::uint8_t>(c)));
}

Key KeyQueue::ReadKey() {
  if (keys_.empty()) throw KeysExhausted();
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

// Stops at the right edge, so the result may be shorter than `length`.
std::string MemoryPc::Text(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length && c <= kScreenCols; ++c) {
    text.push_back(static_cast<char>(video.At(row, c).ch));
  }
  return text;
}

}  // namespace mirvadex::platform
