// Reading back what the script writer and the batch file writer produce, and
// the version code at the start of a drawing.
#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/preflight.h"
#include "batch/script_layout.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

// The lines of the block being read, pulled from the script as the reading
// gets to them: a script of any length holds one block's lines at a time.
class LineWindow {
 public:
  explicit LineWindow(const NextLine& next) : next_(next) {}
  // Whether the script has line `i` (from 0), reading up to it.
  bool Has(std::size_t i) {
    while (first_ + lines_.size() <= i) {
      const auto line = next_();
      if (!line) return false;
      lines_.emplace_back(*line);
    }
    return true;
  }
  // Line `i`, once Has(i) has said it is there.
  std::string_view operator[](std::size_t i) const { return lines_[i - first_]; }
  // The lines before `i` are done with.
  void DropBefore(std::size_t i) {
    for (; first_ < i && !lines_.empty(); ++first_) lines_.pop_front();
  }

 private:
  const NextLine& next_;
  std::deque<std::string> lines_;
  std::size_t first_ = 0;  // the number of lines dropped
};

// Matches `pattern` against the lines from `at` on; the index of the first
// line that differs, or of the line missing at the end.
template <std::size_t N>
std::optional<std::size_t> Mismatch(LineWindow& lines, std::size_t at,
                                    const std::array<std::string_view, N>& pattern, std::string& expected) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!lines.Has(at + i) || (pattern[i] != kFilled && lines[at + i] != pattern[i])) {
      expected = pattern[i] == kFilled ? "a line" : "\"" + std::string(pattern[i]) + "\"";
      return at + i;
    }
  }
  return std::nullopt;
}

// One block from `at`, handed to `on_block`; its length, or the bad line.
std::optional<std::size_t> ReadBlock(LineWindow& lines, std::size_t at, ParsedScript& parsed,
                                     const BlockSink& on_block) {
  std::string& expected = parsed.expected;
  if (auto bad = Mismatch(lines, at, kBlockStart, expected)) {
    parsed.bad_line = static_cast<int>(*bad) + 1;
    return std::nullopt;
  }
  ScriptBlock block{static_cast<int>(at) + 1, std::string(lines[at + 1]), EndForm::kEnd, {}};
  const std::size_t tail = at + kBlockStart.size();
  const std::string_view word = lines.Has(tail) ? lines[tail] : std::string_view();
  std::optional<std::size_t> bad;
  std::size_t length = kBlockStart.size();
  if (word == "save") {
    block.end = EndForm::kNoBak;
    bad = Mismatch(lines, tail, kNoBakTail, expected);
    length += kNoBakTail.size();
    if (!bad) block.backup = lines[tail + 6];
  } else if (word == "Wblock") {
    block.end = EndForm::kClean;
    bad = Mismatch(lines, tail, kCleanTail, expected);
    length += kCleanTail.size();
    if (!bad) block.backup = lines[tail + 8];
  } else {
    bad = Mismatch(lines, tail, kEndTail, expected);
    length += kEndTail.size();
    if (bad) expected = "END, save or Wblock";
  }
  if (bad) {
    parsed.bad_line = static_cast<int>(*bad) + 1;
    return std::nullopt;
  }
  on_block(std::move(block));
  return length;
}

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

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

ParsedScript ParseScript(const NextLine& next, const BlockSink& on_block) {
  ParsedScript parsed;
  LineWindow lines(next);
  std::size_t at = 0;
  while (lines.Has(at) && lines[at] != "0") {
    const auto length = ReadBlock(lines, at, parsed, on_block);
    if (!length) return parsed;
    at += *length;
    lines.DropBefore(at);
  }
  if (!lines.Has(at)) {
    parsed.bad_line = static_cast<int>(at) + 1;
    parsed.expected = "the closing line \"0\"";
  } else if (lines.Has(at + 1)) {
    parsed.bad_line = static_cast<int>(at) + 2;
    parsed.expected = "nothing after \"0\"";
  }
  return parsed;
}

ParsedScript ParseScript(std::string_view text) {
  const auto lines = SplitLines(text);
  std::size_t next = 0;
  const NextLine next_line = [&]() -> std::optional<std::string_view> {
    if (next == lines.size()) return std::nullopt;
    return lines[next++];
  };
  std::vector<ScriptBlock> blocks;
  ParsedScript parsed =
      ParseScript(next_line, [&](ScriptBlock block) { blocks.push_back(std::move(block)); });
  parsed.blocks = std::move(blocks);
  return parsed;
}

std::optional<std::string> ScriptNamedBy(std::string_view batch_text) {
  const auto lines = SplitLines(batch_text);
  std::string_view last;
  for (const auto line : lines) {
    if (line.find_first_not_of(" \t") != std::string_view::npos) last = line;
  }
  // The command interpreter splits a command's arguments at blanks, tabs,
  // commas, semicolons and equals signs.
  std::vector<std::string> words;
  std::string word;
  for (const char c : std::string(last) + " ") {
    if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (words.size() < 3 || !platform::EqualIgnoringCase(words[0], "ACAD")) return std::nullopt;
  std::string script;
  for (std::size_t i = 0; i < words[2].size(); ++i) {
    script.push_back(words[2][i]);
    if (words[2][i] == '%' && i + 1 < words[2].size() && words[2][i + 1] == '%') ++i;
  }
  return script;
}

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
