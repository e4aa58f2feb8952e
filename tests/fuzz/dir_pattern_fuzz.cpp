// The dir pattern over arbitrary patterns and names. The first line of the
// input is the pattern, every further line a name. Matching never fails on
// any name; for the names DOS stores it ignores case, "*.*" and "*" take
// every one, a pattern without wildcards takes the name it spells (any
// extension when it has no dot), and
// widening a pattern character to "?" never loses a match.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_names.h"

namespace {

using mirvadex::platform::UpperCase;
using mirvadex::platform::dos::DosPattern;
using mirvadex::platform::dos::IsValidDosName;

void Require(bool holds) {
  if (!holds) std::abort();
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; lines.size() < 32;) {
    const std::size_t end = bytes.find('\n', start);
    lines.push_back(bytes.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

void CheckName(const DosPattern& pattern, std::string_view text, std::string_view name) {
  const bool matches = pattern.Matches(name);
  if (!IsValidDosName(name)) return;
  Require(pattern.Matches(UpperCase(name)) == matches);
  Require(pattern.Matches(LowerAscii(name)) == matches);
  static const DosPattern kAll = *DosPattern::Parse("*.*");
  static const DosPattern kAny = *DosPattern::Parse("*");
  Require(kAll.Matches(name) && kAny.Matches(name));
  if (text.find_first_of("*?") == std::string_view::npos && IsValidDosName(text)) {
    // Without a dot the pattern leaves the extension open.
    const std::string_view compared =
        text.find('.') == std::string_view::npos ? name.substr(0, name.find('.')) : name;
    Require(matches == (UpperCase(text) == UpperCase(compared)));
  }
  if (!matches) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' || text[i] == '*') continue;  // a "?" for a "*" narrows
    std::string wider(text);
    wider[i] = '?';
    if (const auto widened = DosPattern::Parse(wider)) Require(widened->Matches(name));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> lines = Lines({reinterpret_cast<const char*>(data), size});
  const std::string_view text = lines.front();
  const std::optional<DosPattern> pattern = DosPattern::Parse(text);
  Require(DosPattern::Parse(UpperCase(text)).has_value() == pattern.has_value());
  if (!pattern) return 0;
  // Names typed as the pattern's own text, and every further line.
  CheckName(*pattern, text, text);
  for (std::size_t i = 1; i < lines.size(); ++i) CheckName(*pattern, text, lines[i]);
  return 0;
}
