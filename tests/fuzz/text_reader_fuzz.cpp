// The DOS text reader over arbitrary file contents, against the plain split
// of the text before the first Ctrl-Z: the same lines, none longer than a
// DOS program reads, and reading stopped at the first longer one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch/preflight.h"
#include "batch/text_reader.h"
#include "support/memory_file.h"

namespace {

using mirvadex::batch::DosTextReader;

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  mirvadex::platform::MemoryInputFile file(bytes);
  DosTextReader reader(file);
  std::vector<std::string> lines;
  while (const auto line = reader.Next()) {
    Require(line->size() <= DosTextReader::kLongestLine);
    Require(line->find_first_of(std::string_view("\n\x1a", 2)) == std::string_view::npos);
    Require(reader.line_number() == static_cast<int>(lines.size()) + 1);
    lines.emplace_back(*line);
  }
  const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\x1a'));
  const auto expected = mirvadex::batch::SplitLines(text);
  if (reader.stop() == DosTextReader::Stop::kLongLine) {
    const auto long_line = static_cast<std::size_t>(reader.stop_line()) - 1;
    Require(lines.size() == long_line && long_line < expected.size());
    Require(expected[long_line].size() > DosTextReader::kLongestLine);
  } else {
    Require(lines.size() == expected.size());
    Require((reader.stop() == DosTextReader::Stop::kCtrlZ) == (text.size() < bytes.size()));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) Require(lines[i] == expected[i]);
  return 0;
}
