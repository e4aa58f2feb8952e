// What a drawing's first bytes say about the DOS release that opens it.
#include <algorithm>
#include <string>
#include <string_view>

#include "batch/preflight.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

struct KnownCode {
  std::string_view code;
  std::string_view release;
};

// Codes of the releases after Release 12, none of which a DOS release reads.
constexpr KnownCode kNewerCodes[] = {
    {"AC1012", "Release 13"},   {"AC1014", "Release 14"},   {"AC1015", "AutoCAD 2000"},
    {"AC1018", "AutoCAD 2004"}, {"AC1021", "AutoCAD 2007"}, {"AC1024", "AutoCAD 2010"},
    {"AC1027", "AutoCAD 2013"}, {"AC1032", "AutoCAD 2018"},
};

// Codes written before the numbered ones: "AC1.2" is followed by any byte.
constexpr std::string_view kOldCodes[] = {"AC1.2", "AC1.40", "AC1.50", "AC2.10"};

}  // namespace

DrawingVersion ClassifyDrawing(std::string_view head) {
  using Verdict = DrawingVersion::Verdict;
  const std::string code(head.substr(0, 6));
  for (const auto old : kOldCodes) {
    if (head.starts_with(old)) return {Verdict::kOpens, std::string(old), {}};
  }
  const bool numbered =
      code.size() == 6 && code.starts_with("AC") &&
      std::all_of(code.begin() + 2, code.end(), [](char c) { return platform::IsDigit(c); });
  if (!numbered) return {Verdict::kNotDrawing, {}, {}};
  if (code == "AC1009") return {Verdict::kNeedsRelease11, code, "Release 11 and 12"};
  for (const auto& known : kNewerCodes) {
    if (code == known.code) return {Verdict::kTooNew, code, std::string(known.release)};
  }
  if (code > "AC1032") return {Verdict::kTooNew, code, "a release after AutoCAD 2018"};
  if (code > "AC1009") return {Verdict::kTooNew, code, "a release after Release 12"};
  if (code >= "AC1000") return {Verdict::kOpens, code, {}};
  return {Verdict::kNotDrawing, {}, {}};
}

}  // namespace mirvadex::batch
