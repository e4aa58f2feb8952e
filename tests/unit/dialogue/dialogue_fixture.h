// A program on the in-memory PC over a scratch drive C.
#pragma once

#include <gtest/gtest.h>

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
#include "platform/run_time_error.h"
#include "support/memory_pc.h"
#include "support/printers.h"
#include "support/scratch.h"

namespace mirvadex::dialogue::testing {

inline platform::DriveMap DriveC(const std::filesystem::path& root) {
  platform::DriveMap drives;
  drives.Map('C', root);
  return drives;
}

class DialogueTest : public ::testing::Test {
 protected:
  DialogueTest() : dos(DriveC(root)), program(pc, dos) {}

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
  platform::KeyQueue& keys = m.keys;
  platform::Pc& pc = m.pc();
  const test_support::ScratchDrive scratch{"mirvadex-dialogue"};
  const std::filesystem::path& root = scratch.root();
  platform::Dos dos;
  Program program;
  batch::Variables& v = program.variables();
};

}  // namespace mirvadex::dialogue::testing
