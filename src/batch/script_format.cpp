// The script: each drawing's block as it is written, and read back.
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/file_formats.h"

namespace mirvadex::batch {

namespace {

// The lines of one drawing's block: kFilled marks a line that the answers
// fill (a path, the layer option, the layer list).
constexpr std::string_view kFilled = "\x01";

// Opens the drawing and changes its layers: path, layer option, layer list.
constexpr std::array<std::string_view, 7> kBlockStart = {
    "2", kFilled, "setvar regenmode 0", "layer", kFilled, kFilled, ""};
// How the drawing is left. End:
constexpr std::array<std::string_view, 1> kEndTail = {"END"};
// No BAK: saved, then the backup's path given to the delete.
constexpr std::array<std::string_view, 9> kNoBakTail = {"save", "", "quit", "y", "6", "3", kFilled, "", ""};
// Clean: written out to its own path, then the backup's path given to the delete.
constexpr std::array<std::string_view, 11> kCleanTail = {"Wblock", kFilled, "Y",     "*", "quit", "y",
                                                         "6",      "3",     kFilled, "",  ""};

// The backup file of a drawing, BakPath: the drawing's path and this.
constexpr std::string_view kBakExtension = ".bak";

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

std::string DrawingScript(const Variables& v, const std::string& name) {
  std::string script;
  AppendBlock(script, v, name);
  script.append(kClosingLine).append("\r\n");
  return script;
}

ParsedScript ParseScript(const NextLine& next, const BlockSink& on_block) {
  ParsedScript parsed;
  LineWindow lines(next);
  std::size_t at = 0;
  while (lines.Has(at) && lines[at] != kClosingLine) {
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

}  // namespace mirvadex::batch
