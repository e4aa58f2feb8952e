// A per-drawing set written by the real writers over a scratch drive C.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "batch/file_formats.h"
#include "batch/generation.h"
#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace mirvadex::batch {

namespace fs = std::filesystem;

// A scratch drive C with \ACAD and the drawings of a finished dialogue.
class PerDrawingTest : public ::testing::Test {
 protected:
  PerDrawingTest() {
    fs::create_directories(root_ / "ACAD" / "PROJECTS");
    drives_.Map('C', root_);
    v = test_support::FinishedDialogue(EndForm::kNoBak);
    v.Form = RunForm::kPerDrawing;
    Put("$$$.DTA", "listing\r\n");
  }
  void Put(std::string_view rel, std::string_view bytes) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << bytes;
  }
  std::string Read(std::string_view rel) const {
    std::ifstream in(root_ / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Drawing `number`'s marker moved to `state`, as the batch file's REN does.
  void Mark(const std::string& number, Marker state) {
    for (const Marker marker : kMarkers)
      fs::remove(root_ / "ACAD" / "LAYERS" / (number + std::string(ExtensionOf(marker))));
    Put("ACAD/LAYERS/" + number + std::string(ExtensionOf(state)), kMarkerText);
  }
  // The run's writing steps, as the main sequence takes them.
  void WriteSet(platform::Dos& dos) {
    Generation run(console_, dos, v);
    run.WriteScriptFile();
    run.WriteBatchFile();
    Put("$$$.DTA", "listing\r\n");  // for the next run
  }
  void WriteSet() {
    platform::Dos dos(drives_);
    WriteSet(dos);
  }
  // Every entry under the root with its bytes, hidden ones included.
  std::map<std::string, std::string> Snapshot() const { return drive_.Snapshot(); }

  const test_support::ScratchDrive drive_{"mirvadex-per-drawing"};
  const fs::path& root_ = drive_.root();
  platform::DriveMap drives_;
  platform::MemoryPc machine_;
  console::Console console_{machine_.pc()};
  Variables v;
};

}  // namespace mirvadex::batch
