#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

// Blocks go out to the file in pieces of about this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

// A file name's part before ".DWG" ("JOB1\\PLAN2" of "JOB1\\PLAN2.DWG"), the
// name the CAD program is given for that drawing; nothing for another file.
std::optional<std::string_view> DrawingPathOf(std::string_view file) {
  const auto dot = file.find('.', file.rfind('\\') + 1);
  if (dot == std::string_view::npos || !platform::EqualIgnoringCase(file.substr(dot), ".DWG"))
    return std::nullopt;
  return file.substr(0, dot);
}

// Whether a DOS file name below DrawingDir ("PLAN1.DWG", "JOB1\\PLAN2.DWG")
// is that of a drawing of the captured list.
bool IsCapturedName(const Variables& v, std::string_view file) {
  const auto base = DrawingPathOf(file);
  return base && std::ranges::any_of(v.DrawingList, [&](const std::string& name) {
           return platform::EqualIgnoringCase(name, *base);
         });
}

// A script path that spells a drawing of the captured list, whether or not
// the drawing is still there.
bool NamesCapturedDrawing(const platform::Dos& dos, const Variables& v) {
  std::string target;
  try {
    target = dos.Resolve(v.ScriptPath).dos;
  } catch (const platform::RunTimeError&) {
    return false;  // creating it raises the error
  }
  const auto cut = target.rfind('\\');
  const auto base = DrawingPathOf(std::string_view(target).substr(cut + 1));
  if (!base) return false;
  const std::string_view folder = std::string_view(target).substr(0, cut + 1);
  return std::ranges::any_of(v.DrawingList, [&](std::string_view drawing) {
    const auto below = drawing.rfind('\\') + 1;  // 0 for a drawing in DrawingDir itself
    return platform::EqualIgnoringCase(drawing.substr(below), *base) &&
           dos.SameFile(folder, v.DrawingDir + std::string(drawing.substr(0, below)));
  });
}

// Whether writing `path` would change a drawing of the captured list: the
// same host file, through any links on either side.
bool IsCapturedDrawing(const platform::Dos& dos, const Variables& v, std::string_view path) {
  return std::ranges::any_of(dos.ListedAs(path),
                             [&](const std::string& name) { return IsCapturedName(v, name); });
}

void RefuseOwnFiles(const platform::Dos& dos, const Variables& v) {
  if (dos.SameFile(v.ScriptPath, kListingFile) || dos.SameFile(v.ScriptPath, kBatchFile) ||
      NamesCapturedDrawing(dos, v) || IsCapturedDrawing(dos, v, v.ScriptPath) ||
      IsCapturedDrawing(dos, v, kBatchFile)) {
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
  script->WriteLine(kClosingLine);
  script->Close();
  dos.DeleteFile(kListingFile);
}

}  // namespace mirvadex::batch
