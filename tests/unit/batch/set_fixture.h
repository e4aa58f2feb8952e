// A scratch drive C with AutoCAD in \ACAD, drawings in \ACAD\PROJECTS and a
// per-drawing set written by the real writers: what --check and
// --redo-unsaved read.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/generation.h"
#include "batch/preflight.h"
#include "batch/redo_unsaved.h"
#include "earlier_form.h"
#include "support/finished_dialogue.h"
#include "support/memory_pc.h"
#include "support/scratch.h"

namespace mirvadex::batch {

class SetTest : public testing::Test {
 public:
  using Clock = std::filesystem::file_time_type::clock;

  SetTest() {
    std::filesystem::create_directories(root_ / "ACAD" / "PROJECTS");
    drives_.Map('C', root_);
    v = test_support::FinishedDialogue(EndForm::kEnd);
    v.Form = RunForm::kPerDrawing;
    Put("ACAD/ACAD.EXE", "MZ");
  }

  // The cases of a table change the drive through these.

  // `rel` below drive C's root.
  std::filesystem::path Host(std::string_view rel) const { return root_ / rel; }
  void Put(std::string_view rel, std::string_view bytes) {
    std::filesystem::create_directories(Host(rel).parent_path());
    std::ofstream(Host(rel), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Read(std::string_view rel) const {
    std::ifstream in(Host(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Exists(std::string_view rel) const {
    std::error_code ec;
    return std::filesystem::symlink_status(Host(rel), ec).type() != std::filesystem::file_type::not_found;
  }
  // A file's time, hours from now (negative: before).
  void Age(std::string_view rel, int hours) {
    std::filesystem::last_write_time(Host(rel), Clock::now() + std::chrono::hours(hours));
  }

  // The set of `v`'s drawings, each "AC1004" and older than its script,
  // which is an hour old: every drawing as a session that did not save it
  // leaves it.
  void WriteSet() {
    for (const auto& name : v.DrawingList) Put(Drawing(name), "AC1004 drawing");
    WriteRun();
    for (std::size_t i = 0; i < v.DrawingList.size(); ++i) {
      Age(Set(i, kDrawingScriptExtension), -1);
      Age(Drawing(v.DrawingList[i]), -2);
    }
  }
  // The same set as a night begun before the markers moved left it: the
  // drawings' scripts, and a batch file that marks a drawing done after
  // AutoCAD returns, with no stamp.
  void WriteEarlierSet() {
    WriteSet();
    for (const auto& entry : std::filesystem::directory_iterator(Host("ACAD/LAYERS"))) {
      if (!entry.path().filename().string().ends_with(".SCR")) std::filesystem::remove(entry);
    }
    Put("DUDU.BAT", kEarlierForm);
  }
  // The run's writing steps for `v`, as the main sequence takes them.
  void WriteRun() {
    Put("$$$.DTA", "listing\r\n");
    platform::Dos dos(drives_);
    Generation run(console_, dos, v);
    run.WriteScriptFile();
    run.WriteBatchFile();
  }
  // "ACAD/PROJECTS/PLAN1.DWG".
  static std::string Drawing(std::string_view name) { return "ACAD/PROJECTS/" + std::string(name) + ".DWG"; }
  // "ACAD/LAYERS/0001.TDO" for the `index`-th drawing (from 0).
  std::string Set(std::size_t index, std::string_view extension) const {
    return "ACAD/LAYERS/" + DrawingNumber(index, v.DrawingList.size()) + std::string(extension);
  }
  // The drawing's marker moved to `state`, as the batch file's REN does.
  void Mark(std::size_t index, Marker state) {
    for (const Marker marker : kMarkers) std::filesystem::remove(Host(Set(index, ExtensionOf(marker))));
    Put(Set(index, ExtensionOf(state)), kMarkerText);
  }

  PreflightReport Check() {
    platform::Dos dos(drives_);
    return CheckBatchRun(dos);
  }
  RedoOutcome Redo(const PreflightReport& report) {
    platform::Dos dos(drives_);
    return RedoUnsaved(dos, report);
  }
  RedoOutcome Redo() { return Redo(Check()); }

  // Every entry below the root with its bytes, hidden ones included.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      const std::string rel = std::filesystem::relative(entry.path(), root_).generic_string();
      files[rel] = entry.is_symlink() ? "<link>" : entry.is_regular_file() ? Read(rel) : "<dir>";
    }
    return files;
  }

  const test_support::ScratchDrive drive_{"mirvadex-set"};
  const std::filesystem::path& root_ = drive_.root();
  platform::DriveMap drives_;
  platform::MemoryPc machine_;
  console::Console console_{machine_.pc()};
  Variables v;
};

// A link at `rel` to `target`, or false where the host makes none (Windows
// without the right to).
inline bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return !ec;
}

}  // namespace mirvadex::batch
