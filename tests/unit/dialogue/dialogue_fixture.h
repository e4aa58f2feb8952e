// A program on the in-memory PC over a scratch drive C, with a keyboard that
// can fail on cue and remembers how deep the stack was at every key read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue/program.h"
#include "platform/dos/dos.h"
#include "platform/memory_pc.h"
#include "platform/run_time_error.h"
#include "support/printers.h"

namespace mirvadex::dialogue::testing {

class TestKeyboard : public platform::Keyboard {
 public:
  void Type(std::string_view text) {
    for (const char c : text) keys_.push_back(platform::Key::Char(static_cast<std::uint8_t>(c)));
  }
  // Keys that arrive only after the next flush of the buffer.
  void TypeAfterFlush(std::string_view text) { after_flush_ += text; }
  // Once the typed keys are used up, the next read fails as a device would.
  void FailWhenEmpty(int error_number) { fail_error_ = error_number; }
  // Once the typed keys are used up, the next read runs out of memory.
  void RunOutOfMemoryWhenEmpty() { out_of_memory_ = true; }

  bool KeyWaiting() override { return !keys_.empty(); }
  platform::Key ReadKey() override {
    frames.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
    ++reads;
    if (keys_.empty() && fail_error_ != 0)
      platform::RaiseError(static_cast<platform::ErrorNumber>(std::exchange(fail_error_, 0)));
    if (keys_.empty() && std::exchange(out_of_memory_, false)) throw std::bad_alloc();
    if (keys_.empty()) throw platform::KeysExhausted();
    const platform::Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void FlushBuffer() override {
    ++flushes;
    keys_.clear();
    Type(after_flush_);
    after_flush_.clear();
  }

  std::size_t size() const { return keys_.size(); }

  long reads = 0;
  int flushes = 0;
  std::vector<std::uintptr_t> frames;

 private:
  std::deque<platform::Key> keys_;
  std::string after_flush_;
  int fail_error_ = 0;
  bool out_of_memory_ = false;
};

inline std::filesystem::path MakeScratchDirectory() {
  static int counter = 0;
  auto path = std::filesystem::temp_directory_path() /
              ("mirvadex-dialogue-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

inline platform::DriveMap DriveC(const std::filesystem::path& root) {
  platform::DriveMap drives;
  drives.Map('C', root);
  return drives;
}

class DialogueTest : public ::testing::Test {
 protected:
  DialogueTest() : root(MakeScratchDirectory()), dos(DriveC(root)), program(pc, dos) {}
  ~DialogueTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // A host directory under drive C, and a file in it.
  void MakeDirectory(const std::filesystem::path& relative) {
    std::filesystem::create_directories(root / relative);
  }
  void MakeFile(const std::filesystem::path& relative, std::string_view content = "drawing") {
    std::ofstream(root / relative, std::ios::binary) << content;
  }
  std::string ReadHostFile(const std::filesystem::path& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string Text(int row, int col = 1, int length = platform::kScreenCols) const {
    return m.Text(row, col, length);
  }
  std::uint8_t Attr(int row, int col) const { return m.At(row, col).attr; }

  // Runs the whole dialogue until it ends; the exit status, or -1 when the
  // keys ran out first.
  int Run() {
    try {
      program.MainSequence();
    } catch (const platform::ProgramEnd& end) {
      return end.status();
    } catch (const platform::KeysExhausted&) {
    }
    return -1;
  }

  platform::MemoryPc m;
  TestKeyboard keys;
  platform::Pc pc{m.video, m.bios, m.status, keys, m.display, m.timer};
  std::filesystem::path root;
  platform::Dos dos;
  Program program;
  batch::Variables& v = program.variables();
};

}  // namespace mirvadex::dialogue::testing
