// The batch files' lines and the per-drawing set's entries, each written and
// read here. The script's blocks are in script_format.cpp.
#include "batch/file_formats.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using platform::EqualIgnoringCase;
using platform::ErrorNumber;

// AutoCAD's start command, the word ACAD and then the script.
constexpr std::string_view kAcadStart = "ACAD ACAD ";
constexpr std::string_view kAcadWord = "ACAD";
// A drawing's number has at least this many digits, and fits a DOS name.
constexpr std::size_t kNumberDigits = 4;
constexpr std::size_t kLongestNumber = 8;
constexpr std::string_view kStampSignature = "Mirvadex per-drawing set";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kLettersAndDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSetIdLength = 8;

bool AllDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return platform::IsDigit(c); });
}

bool IsDrawingNumberText(std::string_view text) {
  return text.size() >= kNumberDigits && text.size() <= kLongestNumber && AllDigits(text);
}

// Whether two lines are the same to the command interpreter: the same words,
// whatever their case.
bool SameWords(std::string_view a, std::string_view b) {
  return std::ranges::equal(BatchWords(a), BatchWords(b),
                            [](std::string_view x, std::string_view y) { return EqualIgnoringCase(x, y); });
}

// A set file's path as a batch word names it ("C:\ACAD\LAYERS\0001.SCR"),
// taken apart: the folder and the drawing's number.
struct SetPath {
  std::string folder;
  std::string number;
};
std::optional<SetPath> SetPathOf(std::string_view word, std::string_view extension) {
  const auto text = BatchWordText(word);
  if (!text) return std::nullopt;
  const std::size_t cut = text->rfind('\\');
  if (cut == std::string::npos || cut == 0) return std::nullopt;
  const std::string_view name = std::string_view(*text).substr(cut + 1);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || !IsDrawingNumberText(name.substr(0, dot)) ||
      !EqualIgnoringCase(name.substr(dot), extension)) {
    return std::nullopt;
  }
  return SetPath{text->substr(0, cut), std::string(name.substr(0, dot))};
}

std::string Joined(std::string_view folder, std::string_view name) {
  return std::string(folder) + "\\" + std::string(name);
}

// The set's lines, each given the folder as a batch word (BatchLiteral).
std::string StampLine(std::string_view at, std::string_view id) {
  return "IF NOT EXIST " + Joined(at, StampName(id)) + " GOTO NOSET";
}

// A drawing's four lines: a marker still "running" from an earlier start
// is stopped, and skipped; a drawing still to do is marked running, AutoCAD
// starts on it, and it is done once AutoCAD returns. No line is both
// conditional and redirected: the command interpreter creates a
// redirection's file before it tests the condition. REN makes no file.
std::array<std::string, 4> StampedDrawingLines(std::string_view at, std::string_view number) {
  const std::string base = Joined(at, number);
  const auto marker = [&](Marker m) { return base + std::string(ExtensionOf(m)); };
  const auto renamed = [&](Marker m) { return std::string(number) + std::string(ExtensionOf(m)); };
  const std::string running = marker(Marker::kRunning);
  const std::string to_do = marker(Marker::kToDo);
  return {"IF EXIST " + running + " REN " + running + " " + renamed(Marker::kStopped),
          "IF EXIST " + to_do + " REN " + to_do + " " + renamed(Marker::kRunning),
          "IF EXIST " + running + " " + std::string(kAcadStart) + base + std::string(kDrawingScriptExtension),
          "IF EXIST " + running + " REN " + running + " " + renamed(Marker::kDone)};
}

// The earlier form's two lines a drawing, read still so that a night begun
// before an upgrade is seen: skipped once its marker is there, marked after
// AutoCAD returns.
std::array<std::string, 2> EarlierDrawingLines(std::string_view at, std::string_view number) {
  const std::string base = Joined(at, number);
  const std::string done = base + std::string(ExtensionOf(Marker::kDone));
  return {
      "IF NOT EXIST " + done + " " + std::string(kAcadStart) + base + std::string(kDrawingScriptExtension),
      "ECHO done>" + done};
}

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

bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

std::vector<std::string_view> BatchWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (IsWordSeparator(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !IsWordSeparator(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string BatchLiteral(std::string_view text) {
  std::string literal;
  for (const char c : text) {
    literal.push_back(c);
    if (c == '%') literal.push_back('%');
  }
  return literal;
}

std::optional<std::string> BatchWordText(std::string_view word) {
  std::string text;
  for (std::size_t i = 0; i < word.size(); ++i) {
    text.push_back(word[i]);
    if (word[i] != '%') continue;
    if (i + 1 == word.size() || word[i + 1] != '%') return std::nullopt;
    ++i;
  }
  return text;
}

void BatchText::Line(std::string_view line) {
  if (line.size() > kLongestBatchLine) platform::RaiseError(ErrorNumber::kBadFileName);
  text_.append(line).append("\r\n");
}

std::string StartLine(std::string_view script_path) {
  return std::string(kAcadStart) + BatchLiteral(script_path);
}

std::string WholeRunBatch(std::string_view script_path) {
  BatchText batch;
  for (const std::string_view line : kBatchHeader) batch.Line(line);
  batch.Line(kWholeRunChangeDirectory);
  batch.Line(StartLine(script_path));
  return batch.text();
}

std::optional<std::string> ScriptStartedBy(std::string_view line) {
  const auto words = BatchWords(line);
  if (words.size() != 3 || !EqualIgnoringCase(words[0], kAcadWord) || !EqualIgnoringCase(words[1], kAcadWord))
    return std::nullopt;
  return BatchWordText(words[2]);
}

std::optional<std::string> ScriptNamedBy(std::string_view batch_text) {
  std::string_view last;
  for (const auto line : SplitLines(batch_text)) {
    if (line.find_first_not_of(" \t") != std::string_view::npos) last = line;
  }
  return ScriptStartedBy(last);
}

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

std::string_view ExtensionOf(Marker marker) {
  switch (marker) {
    case Marker::kToDo:
      return ".TDO";
    case Marker::kRunning:
      return ".RUN";
    case Marker::kStopped:
      return ".STP";
    case Marker::kDone:
      break;
  }
  return ".DON";
}

std::optional<Marker> MarkerOfExtension(std::string_view extension) {
  for (const Marker marker : kMarkers) {
    if (EqualIgnoringCase(extension, ExtensionOf(marker))) return marker;
  }
  return std::nullopt;
}

std::string MarkerName(std::string_view marker_path, Marker to) {
  const std::string_view name = marker_path.substr(marker_path.rfind('\\') + 1);  // npos + 1 is 0
  return std::string(name.substr(0, name.find('.'))) + std::string(ExtensionOf(to));
}

std::string SetIdFrom(std::uint64_t random) {
  std::string id(1, kLetters[random % kLetters.size()]);
  random /= kLetters.size();
  while (id.size() < kSetIdLength) {
    id.push_back(kLettersAndDigits[random % kLettersAndDigits.size()]);
    random /= kLettersAndDigits.size();
  }
  return id;
}

bool IsSetId(std::string_view id) {
  return id.size() == kSetIdLength && platform::IsLetter(id[0]) &&
         std::ranges::all_of(id, [](char c) { return platform::IsLetter(c) || platform::IsDigit(c); });
}

std::string StampName(std::string_view id) { return std::string(id) + std::string(kStampExtension); }

std::string StampText(std::string_view id) {
  return std::string(kStampSignature) + "\r\n" + std::string(id) + "\r\n";
}

// A host may show a DOS name in either case; the stamp holds the ID as the
// batch file names it, in upper case.
bool IsStamp(std::string_view name, std::string_view bytes) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || !EqualIgnoringCase(name.substr(dot), kStampExtension)) return false;
  const std::string_view id = name.substr(0, dot);
  return IsSetId(id) && bytes == StampText(platform::UpperCase(id));
}

bool IsSetEntry(std::string_view name) {
  if (EqualIgnoringCase(name, kRunningMark)) return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = name.substr(dot);
  if (EqualIgnoringCase(extension, kStampExtension)) return IsSetId(base);
  return IsDrawingNumberText(base) &&
         (EqualIgnoringCase(extension, kDrawingScriptExtension) || MarkerOfExtension(extension).has_value());
}

// A folder or ID that is gone stops the run before any marker moves, and
// so does an AutoCAD that is not in C:\ACAD. C: first: C:\DUDU may be typed
// at another drive's prompt, and CD \ACAD (with the blank, which a real
// COMMAND.COM on DOSBox's kernel needs) changes C's directory only.
std::string PerDrawingBatch(std::string_view folder, std::string_view id, std::size_t count) {
  const std::string at = BatchLiteral(folder);
  BatchText batch;
  for (const std::string_view line : kBatchHeader) batch.Line(line);
  batch.Line("C:");
  batch.Line("CD \\ACAD");
  batch.Line(StampLine(at, id));
  batch.Line("IF NOT EXIST ACAD.COM IF NOT EXIST ACAD.EXE GOTO NOACAD");
  batch.Line("ECHO running>" + Joined(at, kRunningMark));
  for (std::size_t i = 0; i < count; ++i) {
    for (const std::string& line : StampedDrawingLines(at, DrawingNumber(i, count))) batch.Line(line);
  }
  batch.Line("DEL " + Joined(at, kRunningMark));
  batch.Line("GOTO END");
  batch.Line(":NOSET");
  batch.Line("ECHO " + at + " holds no scripts of this batch file: run mirvadex --per-drawing again");
  batch.Line("GOTO END");
  batch.Line(":NOACAD");
  batch.Line("ECHO No ACAD.COM or ACAD.EXE in C:\\ACAD: no drawing started");
  batch.Line(":END");
  return batch.text();
}

void SetBatchReader::Read(std::string_view line) {
  std::rotate(last_.begin(), last_.begin() + 1, last_.end());
  last_.back().assign(line);
  const auto words = BatchWords(line);
  if (words.size() == 6 && EqualIgnoringCase(words[0], "IF")) {
    if (EqualIgnoringCase(words[4], "GOTO")) ReadStamp(words);
    if (EqualIgnoringCase(words[3], "REN")) ReadStamped();
  } else if (words.size() == 2 && EqualIgnoringCase(words[0], "ECHO")) {
    ReadEarlier(line);
  }
}

void SetBatchReader::ReadStamp(const std::vector<std::string_view>& words) {
  const auto text = BatchWordText(words[3]);
  if (!text) return;
  const std::size_t cut = text->rfind('\\');
  if (cut == std::string::npos || cut == 0) return;
  const std::string folder = text->substr(0, cut);
  const std::string name = text->substr(cut + 1);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || !IsSetId(name.substr(0, dot))) return;
  const std::string id = platform::UpperCase(name.substr(0, dot));
  if (!SameWords(last_.back(), StampLine(BatchLiteral(folder), id))) return;
  if (stamped_) {
    two_stamps_ = true;  // DOS needs both: no set of ours
    return;
  }
  stamped_ = SetReference{SetForm::kStamped, folder, id, {}};
}

// Called at an ECHO line: with the line before, a drawing of the earlier form?
void SetBatchReader::ReadEarlier(std::string_view line) {
  const auto start = BatchWords(last_[2]);
  if (start.size() != 7) return;
  const auto path = SetPathOf(start[6], kDrawingScriptExtension);
  if (!path) return;
  const auto lines = EarlierDrawingLines(BatchLiteral(path->folder), path->number);
  if (!SameWords(last_[2], lines[0]) || !SameWords(line, lines[1])) return;
  Add(SetForm::kEarlier, path->folder, path->number);
}

// Called at a REN line: with the three before, a drawing's four lines?
void SetBatchReader::ReadStamped() {
  const auto start = BatchWords(last_[2]);
  if (start.size() != 6) return;
  const auto path = SetPathOf(start[5], kDrawingScriptExtension);
  if (!path) return;
  const auto lines = StampedDrawingLines(BatchLiteral(path->folder), path->number);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!SameWords(last_[i], lines[i])) return;
  }
  Add(SetForm::kStamped, path->folder, path->number);
}

// A drawing counts in the folder of its set only: the stamp's, or in the
// earlier form the first drawing's.
void SetBatchReader::Add(SetForm form, std::string folder, std::string number) {
  std::optional<SetReference>& set = form == SetForm::kStamped ? stamped_ : earlier_;
  if (!set) {
    if (form == SetForm::kStamped) return;  // before the stamp line, DOS has not checked the set yet
    set = SetReference{SetForm::kEarlier, folder, {}, {}};
  }
  if (!EqualIgnoringCase(folder, set->folder)) return;
  SetDrawing drawing{number, Joined(folder, number) + std::string(kDrawingScriptExtension),
                     Joined(folder, number)};
  set->drawings.push_back(std::move(drawing));
}

std::optional<SetReference> SetBatchReader::Result() const {
  if (two_stamps_) return std::nullopt;
  if (stamped_) return stamped_;
  return earlier_;
}

std::optional<SetReference> ReadSetBatch(std::string_view text) {
  SetBatchReader reader;
  for (const std::string_view line : SplitLines(text)) reader.Read(line);
  return reader.Result();
}

}  // namespace mirvadex::batch
