#include <algorithm>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

void AddLine(std::string& block, std::string_view text) {
  block.append(text);
  block.append("\r\n");
}

// The layer command's option.
std::string_view LayerOption(LayerAction action) { return action == LayerAction::kThaw ? "T" : "F"; }

// One drawing's lines, appended to `block`.
void AppendBlock(std::string& block, const Variables& v, const std::string& name) {
  AddLine(block, "2");
  AddLine(block, v.DrawingDir + name);
  AddLine(block, "setvar regenmode 0");
  AddLine(block, "layer");
  AddLine(block, LayerOption(v.LayerMode));
  AddLine(block, v.LayerList);
  AddLine(block, "");
  if (v.EndOption == EndForm::kClean) {
    const std::string BakPath = v.DrawingDir + name + ".bak";
    AddLine(block, "Wblock");
    AddLine(block, v.DrawingDir + name);
    for (std::string_view line : {"Y", "*", "quit", "y", "6", "3"}) AddLine(block, line);
    AddLine(block, BakPath);
    AddLine(block, "");
    AddLine(block, "");
  } else if (v.EndOption == EndForm::kNoBak) {
    const std::string BakPath = v.DrawingDir + name + ".bak";
    for (std::string_view line : {"save", "", "quit", "y", "6", "3"}) AddLine(block, line);
    AddLine(block, BakPath);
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
  std::string block;
  for (const std::string& name : v.DrawingList) {
    block.clear();
    AppendBlock(block, v, name);
    script->Write(block);
  }
  script->WriteLine("0");
  script->Close();
  dos.DeleteFile(kListingFile);
}

}  // namespace mirvadex::batch
