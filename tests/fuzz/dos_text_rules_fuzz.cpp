// The DOS text rules over arbitrary file contents, as a batch file and as a
// script: the same findings however the file is handed in, each naming a line
// of the file, and a Ctrl-Z before the end found exactly where the reader
// --check reads the file by sees one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch/dos_text_rules.h"
#include "batch/file_formats.h"
#include "batch/text_reader.h"
#include "support/memory_file.h"

namespace {

using mirvadex::batch::DosRule;
using mirvadex::batch::DosRules;
using mirvadex::batch::DosText;
using mirvadex::batch::DosTextFinding;
using mirvadex::batch::DosTextReader;

void Require(bool holds) {
  if (!holds) std::abort();
}

bool IsDirectory(std::string_view name) { return !name.empty() && name.front() == 'D'; }

void Check(const std::string& bytes, DosText kind, std::size_t cut) {
  const auto whole = mirvadex::batch::DosTextFindings(bytes, kind, DosRules::kStrictest, IsDirectory);
  std::vector<DosTextFinding> parts;
  mirvadex::batch::DosTextRules scan(kind, DosRules::kStrictest, IsDirectory,
                                     [&](DosTextFinding f) { parts.push_back(std::move(f)); });
  scan.Feed(std::string_view(bytes).substr(0, cut));
  scan.Feed(std::string_view(bytes).substr(cut));
  scan.Finish();
  Require(parts.size() == whole.size());
  int ctrl_z_line = 0;
  const auto lines = static_cast<int>(mirvadex::batch::SplitLines(bytes).size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    Require(parts[i].line == whole[i].line && parts[i].rule == whole[i].rule &&
            parts[i].text == whole[i].text);
    Require(whole[i].line >= 1 && whole[i].line <= lines + 1);
    Require(whole[i].text.starts_with("line " + std::to_string(whole[i].line)));
    if (whole[i].rule == DosRule::kCtrlZ) ctrl_z_line = whole[i].line;
  }
  mirvadex::platform::MemoryInputFile file(bytes);
  DosTextReader reader = kind == DosText::kBatch ? DosTextReader(file, mirvadex::batch::kLongestBatchLine,
                                                                 DosTextReader::LongLine::kCut)
                                                 : DosTextReader(file);
  while (reader.Next()) {
  }
  const bool cut_by_ctrl_z = reader.stop() == DosTextReader::Stop::kCtrlZ && reader.text_after_ctrl_z();
  Require(cut_by_ctrl_z == (ctrl_z_line != 0));
  if (cut_by_ctrl_z) Require(ctrl_z_line == reader.stop_line());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  Check(bytes, DosText::kBatch, cut);
  Check(bytes, DosText::kScript, cut);
  return 0;
}
