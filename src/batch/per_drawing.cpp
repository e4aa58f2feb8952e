#include "batch/per_drawing.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/preflight.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using platform::ErrorNumber;

constexpr std::size_t kNumberDigits = 4;
constexpr std::string_view kStartPrefix = "IF NOT EXIST ";
constexpr std::string_view kStartCommand = " ACAD ACAD ";

bool AllDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return platform::IsDigit(c); });
}

// The command interpreter's word separators.
bool Separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

// A batch word as the command interpreter passes it on: %% is one %.
std::string Unquoted(std::string_view word) {
  std::string text;
  for (std::size_t i = 0; i < word.size(); ++i) {
    text.push_back(word[i]);
    if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') ++i;
  }
  return text;
}

}  // namespace

std::string SetFolderOf(std::string_view script_path) {
  const std::size_t file = script_path.find_last_of("\\:") + 1;  // npos + 1 is 0
  const std::size_t dot = script_path.find('.', file);
  if (dot == std::string_view::npos || dot == file) platform::RaiseError(ErrorNumber::kBadFileName);
  return std::string(script_path.substr(0, dot));
}

std::string DrawingNumber(std::size_t index, std::size_t count) {
  const std::string number = std::to_string(index + 1);
  const std::size_t width = std::max(kNumberDigits, std::to_string(count).size());
  return std::string(width - std::min(width, number.size()), '0') + number;
}

bool IsSetEntry(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot > 8 || !AllDigits(name.substr(0, dot))) return false;
  const std::string_view extension = name.substr(dot);
  return platform::EqualIgnoringCase(extension, kDrawingScriptExtension) ||
         platform::EqualIgnoringCase(extension, kMarkerExtension);
}

// Before each start, a drawing whose marker an earlier start of this batch
// file left is skipped; after AutoCAD returns, the marker is written. The
// marker line has no IF: the command interpreter sets up a redirection
// before it tests the condition, which would make the marker exist first.
std::string PerDrawingBatch(std::string_view folder, std::size_t count) {
  const std::string at = BatchLiteral(folder) + "\\";
  const std::string first = at + DrawingNumber(0, count) + std::string(kDrawingScriptExtension);
  std::string batch;
  for (const std::string_view line : kBatchOpening) batch.append(line).append("\r\n");
  // A folder that is gone, or was never put in place, stops the run before
  // AutoCAD is started on scripts that are not there.
  batch += "IF NOT EXIST " + first + " ECHO Scripts missing: run mirvadex --per-drawing again\r\n";
  batch += "IF NOT EXIST " + first + " GOTO END\r\n";
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = at + DrawingNumber(i, count);
    const std::string marker = number + std::string(kMarkerExtension);
    batch += std::string(kStartPrefix) + marker + std::string(kStartCommand) + number +
             std::string(kDrawingScriptExtension) + "\r\n";
    batch += "ECHO done>" + marker + "\r\n";
  }
  batch += ":END\r\n";
  for (const std::string_view line : SplitLines(batch)) {
    if (line.size() > kLongestBatchLine) platform::RaiseError(ErrorNumber::kBadFileName);
  }
  return batch;
}

std::optional<DrawingStart> DrawingStartOf(std::string_view line) {
  if (line.size() < kStartPrefix.size() ||
      !platform::EqualIgnoringCase(line.substr(0, kStartPrefix.size()), kStartPrefix))
    return std::nullopt;
  std::vector<std::string_view> words;
  std::size_t at = kStartPrefix.size();
  while (at < line.size()) {
    if (Separator(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !Separator(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  if (words.size() != 4 || !platform::EqualIgnoringCase(words[1], "ACAD") ||
      !platform::EqualIgnoringCase(words[2], "ACAD")) {
    return std::nullopt;
  }
  return DrawingStart{Unquoted(words[0]), Unquoted(words[3])};
}

PerDrawingSet PrepareDrawingScripts(platform::Dos& dos, const Variables& v) {
  const std::string folder = SetFolderOf(dos.Resolve(v.ScriptPath).dos);
  const std::size_t count = v.DrawingList.size();
  PerDrawingSet set{nullptr, PerDrawingBatch(folder, count)};
  set.folder = dos.ReplaceDirectory(folder, IsSetEntry);
  std::string script;
  for (std::size_t i = 0; i < count; ++i) {
    script.clear();
    AppendBlock(script, v, v.DrawingList[i]);
    script += "0\r\n";
    set.folder->Add(DrawingNumber(i, count) + std::string(kDrawingScriptExtension), script);
  }
  return set;
}

void RefuseFilesInTheSet(const PerDrawingSet& set, const RunFiles& files) {
  for (const auto* file : {&files.script, &files.batch}) {
    if (*file && set.folder->Holds(**file)) platform::RaiseError(ErrorNumber::kPermissionDenied);
  }
}

void WritePerDrawingBatch(console::Console& console, platform::Dos& dos, const Variables& v,
                          PerDrawingSet& set, RunFiles& files) {
  ShowOutputFiles(console, v);
  ResolveBatch(dos, v, files);
  RefuseFilesInTheSet(set, files);
  const auto batch = dos.CreateForWriting(*files.batch);
  batch->Write(set.batch);
  set.folder->PutInPlace();
  try {
    batch->Close();
  } catch (const platform::RunTimeError&) {
    try {
      set.folder->Restore();
    } catch (const platform::RunTimeError&) {
      // The batch file's own failure is the one to report.
    }
    throw;
  }
}

}  // namespace mirvadex::batch
