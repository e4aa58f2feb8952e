#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "batch/batch.h"

namespace mirvadex::batch {

namespace {

void AddLine(std::string& block, std::string_view text) {
  block.append(text);
  block.append("\r\n");
}

// One drawing's lines, appended to `block`.
void AppendBlock(std::string& block, const Variables& v, const std::string& name) {
  AddLine(block, "2");
  AddLine(block, v.DrawingDir + name);
  AddLine(block, "setvar regenmode 0");
  AddLine(block, "layer");
  AddLine(block, v.LayerMode);
  AddLine(block, v.LayerList);
  AddLine(block, "");
  if (v.EndOption == "CLEAN") {
    const std::string BakPath = v.DrawingDir + name + ".bak";
    AddLine(block, "Wblock");
    AddLine(block, v.DrawingDir + name);
    for (std::string_view line : {"Y", "*", "quit", "y", "6", "3"}) AddLine(block, line);
    AddLine(block, BakPath);
    AddLine(block, "");
    AddLine(block, "");
  } else if (v.EndOption == "NONE") {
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
  // Entries 1 and 2 are the listing's header lines and the last one its
  // summary line; the drawings lie between them.
  const long LastDrawingIndex = std::min(v.ListingCount - 2, static_cast<long>(v.ListingTable.size()) - 1);
  std::string block;
  for (long DrawingIndex = 3; DrawingIndex <= LastDrawingIndex; ++DrawingIndex) {
    block.clear();
    AppendBlock(block, v, v.ListingTable[static_cast<std::size_t>(DrawingIndex)]);
    script->Write(block);
  }
  script->WriteLine("0");
  script->Close();
  dos.DeleteFile(kListingFile);
}

}  // namespace mirvadex::batch
