#include <string>
#include <string_view>

#include "batch/batch.h"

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

}  // namespace

void WriteScriptFile(platform::Dos& dos, Variables& v) {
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
