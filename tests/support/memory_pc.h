// A PC without a terminal: the in-memory screen and key queue that the unit
// tests, fuzz targets and benchmarks drive the modules against.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

// Thrown by the key queue when a test has run out of keys; a real keyboard
// would wait here for ever.
class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("key queue ran out of keys") {}
};

// The keys a test types, read in order. A queue can also fail on cue once its
// keys are used up, and let keys arrive only after a flush of the buffer, as
// keys typed during a pause would.
class KeyQueue : public Keyboard {
 public:
  void Push(Key key) { keys_.push_back(key); }
  void Type(std::string_view text);  // each byte a character key
  // Keys that arrive at a later flush of the buffer: the first call's at the
  // next flush, the second call's at the one after, and so on.
  void TypeAfterFlush(std::string_view text) { arrivals_.emplace_back(text); }
  // Once the typed keys are used up, the next read fails as a device would.
  void FailWhenEmpty(ErrorNumber number) { failure_ = number; }
  // Once the typed keys are used up, the next read runs out of memory.
  void RunOutOfMemoryWhenEmpty() { out_of_memory_ = true; }

  bool KeyWaiting() override { return !keys_.empty(); }
  Key ReadKey() override;
  void FlushBuffer() override;
  std::size_t size() const { return keys_.size(); }

  long reads = 0;
  int flushes = 0;
  // The frame address of every read, so that a test can tell whether the
  // reads nest deeper and deeper.
  std::vector<std::uintptr_t> frames;

 private:
  std::deque<Key> keys_;
  std::deque<std::string> arrivals_;
  ErrorNumber failure_ = ErrorNumber::kNone;
  bool out_of_memory_ = false;
};

class MemoryDisplay : public CursorDisplay {
 public:
  MemoryDisplay() : CursorDisplay(CursorShape::kUnderline) {}
  void Bell() override { ++bells; }
  void Flush() override { ++flushes; }

  int bells = 0;
  int flushes = 0;
};

// A status port whose retrace bit simply toggles on every read, so that a
// retrace always starts at the second read. It counts what was asked of it.
class TogglingStatusPort : public StatusPort {
 public:
  std::uint8_t Read() override {
    ++reads;
    bit_ ^= 1;
    if (bit_ != 0) ++retraces;
    return bit_;
  }
  void EndOfFrame() override { ++frames; }

  long reads = 0;
  long retraces = 0;
  int frames = 0;

 private:
  std::uint8_t bit_ = 1;
};

class NullTimer : public Timer {
 public:
  void Pause(std::chrono::milliseconds) override { ++pauses; }
  int pauses = 0;
};

// The whole in-memory machine.
class MemoryPc {
 public:
  explicit MemoryPc(bool monochrome = false) : video(monochrome), bios(monochrome) {}

  Pc& pc() { return pc_; }

  // The text of row `row` from `col` for `length` cells.
  std::string Text(int row, int col = 1, int length = kScreenCols) const;
  Cell At(int row, int col) const { return video.At(row, col); }

  VideoMemory video;
  BiosDataArea bios;
  TogglingStatusPort status;
  KeyQueue keys;
  MemoryDisplay display;
  NullTimer timer;

 private:
  Pc pc_{video, bios, status, keys, display, timer};
};

}  // namespace mirvadex::platform
