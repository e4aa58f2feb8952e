// The batch steps over a scratch drive C: each step on its own, the
// variables of a finished dialogue and the in-memory screen.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "batch/own_files.h"
#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace mirvadex::batch {

namespace fs = std::filesystem;

// Each step on its own, as a run that begins with it: it resolves afresh
// the files it writes. A test of steps of one run passes them one RunFiles.
inline void CaptureDrawingList(console::Console& console, platform::Dos& dos, Variables& v) {
  RunFiles files;
  batch::CaptureDrawingList(console, dos, v, files);
}
inline void WriteScriptFile(platform::Dos& dos, Variables& v) {
  RunFiles files;
  batch::WriteScriptFile(dos, v, files);
}
inline void WriteBatchFile(console::Console& console, platform::Dos& dos, Variables& v) {
  RunFiles files;
  batch::WriteBatchFile(console, dos, v, files);
}

inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const auto line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

// A scratch drive C with \ACAD in it, the variables of a finished dialogue
// and the in-memory screen.
class BatchTest : public ::testing::Test {
 protected:
  BatchTest() {
    fs::create_directories(root_ / "ACAD");
    v = test_support::FinishedDialogue(EndForm::kNoBak);
  }

  static platform::DriveMap Drives(const fs::path& root) {
    platform::DriveMap drives;
    drives.Map('C', root);
    return drives;
  }

  fs::path Host(std::string_view dos_path) const { return dos.Resolve(dos_path).host; }
  std::string Read(std::string_view dos_path) const {
    std::ifstream in(Host(dos_path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void Put(std::string_view dos_path, std::string_view bytes) {
    std::ofstream(Host(dos_path), std::ios::binary) << bytes;
  }
  void PutListing() { Put(kListingFile, "listing\r\n"); }
  bool Exists(std::string_view dos_path) const { return fs::exists(Host(dos_path)); }
  std::string Script() { return Read(v.ScriptPath); }

  const test_support::ScratchDrive drive_{"mirvadex-batch"};
  const fs::path& root_ = drive_.root();
  platform::Dos dos{Drives(root_)};
  platform::MemoryPc machine;
  console::Console console{machine.pc()};
  Variables v;
};

}  // namespace mirvadex::batch
