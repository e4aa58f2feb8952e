#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

// The backup file of a drawing, BakPath: the drawing's path and this.
constexpr std::string_view kBakExtension = ".bak";
// Blocks go out to the file in pieces of about this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

void AddLine(std::string& block, std::string_view text) {
  block.append(text);
  block.append("\r\n");
}

// The layer command's option.
std::string_view LayerOption(LayerAction action) { return action == LayerAction::kThaw ? "T" : "F"; }

// A drawing's path, or with `extension` its backup file's, as a line.
void AddPath(std::string& block, const Variables& v, std::string_view name, std::string_view extension = {}) {
  block.append(v.DrawingDir);
  block.append(name);
  block.append(extension);
  block.append("\r\n");
}

// One drawing's lines, appended to `block`.
void AppendBlock(std::string& block, const Variables& v, const std::string& name) {
  AddLine(block, "2");
  AddPath(block, v, name);
  AddLine(block, "setvar regenmode 0");
  AddLine(block, "layer");
  AddLine(block, LayerOption(v.LayerMode));
  AddLine(block, v.LayerList);
  AddLine(block, "");
  if (v.EndOption == EndForm::kClean) {
    AddLine(block, "Wblock");
    AddPath(block, v, name);
    for (std::string_view line : {"Y", "*", "quit", "y", "6", "3"}) AddLine(block, line);
    AddPath(block, v, name, kBakExtension);
    AddLine(block, "");
    AddLine(block, "");
  } else if (v.EndOption == EndForm::kNoBak) {
    for (std::string_view line : {"save", "", "quit", "y", "6", "3"}) AddLine(block, line);
    AddPath(block, v, name, kBakExtension);
    AddLine(block, "");
    AddLine(block, "");
  } else {
    AddLine(block, "END");
  }
}

// A drawing that the script names: DrawingDir + name + ".DWG" for one of the
// captured names, which the CAD program opens for that block.
bool NamesCapturedDrawing(const platform::Dos& dos, const Variables& v) {
  std::string target;
  try {
    target = dos.Resolve(v.ScriptPath).dos;
  } catch (const platform::RunTimeError&) {
    return false;  // creating it raises the error
  }
  const auto cut = target.rfind('\\');
  const std::string_view file = std::string_view(target).substr(cut + 1);
  const auto dot = file.find('.');
  if (dot == std::string_view::npos || !platform::EqualIgnoringCase(file.substr(dot), ".DWG")) return false;
  const std::string_view base = file.substr(0, dot);
  const bool captured = std::ranges::any_of(
      v.DrawingList, [&](const std::string& name) { return platform::EqualIgnoringCase(name, base); });
  return captured && dos.SameFile(target.substr(0, cut + 1), v.DrawingDir);
}

void RefuseOwnFiles(const platform::Dos& dos, const Variables& v) {
  if (dos.SameFile(v.ScriptPath, kListingFile) || dos.SameFile(v.ScriptPath, kBatchFile) ||
      NamesCapturedDrawing(dos, v)) {
    platform::RaiseError(platform::ErrorNumber::kPermissionDenied);
  }
}

}  // namespace

void WriteScriptFile(platform::Dos& dos, Variables& v) {
  RefuseOwnFiles(dos, v);
  const auto script = dos.CreateForWriting(v.ScriptPath);
  std::string blocks;
  for (const std::string& name : v.DrawingList) {
    AppendBlock(blocks, v, name);
    if (blocks.size() >= kWriteChunk) {
      script->Write(blocks);
      blocks.clear();
    }
  }
  script->Write(blocks);
  script->WriteLine("0");
  script->Close();
  dos.DeleteFile(kListingFile);
}

}  // namespace mirvadex::batch
