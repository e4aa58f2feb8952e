/*
 * Hands out scripted keys in order and, once they run out, throws where a keyboard would block.
 */
#include "support/memory_pc.h"

#include <new>
#include <utility>

namespace mirvadex::platform {

void KeyQueue::Type(std::string_view text) {
  for (const char c : text) Push(Key::Char(static_cast<std::uint8_t>(c)));
}

Key KeyQueue::ReadKey() {
  // Recorded before any throw, so failing reads count too.
  frames.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  ++reads;
  // The error number goes before memory exhaustion; each exchange disarms its cue, so it fires
  // once.
  if (keys_.empty() && failure_ != ErrorNumber::kNone)
    RaiseError(std::exchange(failure_, ErrorNumber::kNone));
  if (keys_.empty() && std::exchange(out_of_memory_, false)) throw std::bad_alloc();
  if (keys_.empty()) throw KeysExhausted();
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyQueue::FlushBuffer() {
  ++flushes;
  keys_.clear();
  if (arrivals_.empty()) return;
  // Queued after the clear, so this flush cannot discard them.
  Type(arrivals_.front());
  arrivals_.pop_front();
}

std::string MemoryPc::Text(int row, int col, int length) const {
  std::string text;
  // A span past the last column comes back shorter, unpadded.
  for (int c = col; c < col + length && c <= kScreenCols; ++c) {
    text.push_back(static_cast<char>(video.At(row, c).ch));
  }
  return text;
}

}  // namespace mirvadex::platform
