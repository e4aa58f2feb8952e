#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "batch/script_layout.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

// The backup file of a drawing, BakPath: the drawing's path and this.
constexpr std::string_view kBakExtension = ".bak";
// Blocks go out to the file in pieces of about this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

// The layer command's option.
std::string_view LayerOption(LayerAction action) { return action == LayerAction::kThaw ? "T" : "F"; }

// Appends `layout`'s lines to `block`; fill(block, n) writes the n-th filled line.
template <std::size_t N, typename Fill>
void AddLines(std::string& block, const std::array<std::string_view, N>& layout, Fill fill) {
  int filled = 0;
  for (const std::string_view line : layout) {
    if (line == kFilled) {
      fill(block, filled++);
    } else {
      block.append(line);
    }
    block.append("\r\n");
  }
}

}  // namespace

// The paths are put together in place, so a block costs no string of its own.
void AppendBlock(std::string& block, const Variables& v, const std::string& name) {
  const auto path = [&](std::string& out, std::string_view extension = {}) {
    out.append(v.DrawingDir);
    out.append(name);
    out.append(extension);
  };
  AddLines(block, kBlockStart, [&](std::string& out, int n) {
    if (n == 0) {
      path(out);
    } else {
      out.append(n == 1 ? LayerOption(v.LayerMode) : std::string_view(v.LayerList));
    }
  });
  switch (v.EndOption) {
    case EndForm::kClean:  // its own path, then the backup's
      AddLines(block, kCleanTail,
               [&](std::string& out, int n) { path(out, n == 0 ? std::string_view() : kBakExtension); });
      break;
    case EndForm::kNoBak:
      AddLines(block, kNoBakTail, [&](std::string& out, int) { path(out, kBakExtension); });
      break;
    case EndForm::kEnd:
      AddLines(block, kEndTail, [](std::string&, int) {});
      break;
  }
}

void WriteScriptFile(platform::Dos& dos, Variables& v, RunFiles& files) {
  if (!files.script) ResolveScript(dos, v, files);
  const auto script = dos.CreateForWriting(*files.script);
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
