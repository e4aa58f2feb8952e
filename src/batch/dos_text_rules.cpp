#include "batch/dos_text_rules.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/file_formats.h"
#include "batch/text_reader.h"
#include "platform/dos/file_facts.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using platform::EqualIgnoringCase;

constexpr std::string_view kCrLfOrCtrlZ = "\r\n\x1a";
// How much of what DOS cuts off a long line a finding shows.
constexpr std::size_t kShownCut = 10;
// COMMAND.COM tells labels apart by this many characters.
constexpr std::size_t kLabelLength = 8;

std::string LineText(int line) { return "line " + std::to_string(line); }

bool EndsWithNul(std::string_view name) {
  return EqualIgnoringCase(name, "NUL") ||
         (name.size() > 4 && EqualIgnoringCase(name.substr(name.size() - 4), "\\NUL"));
}

// The directory a name is in, as a path DOS takes: C:\ACAD for
// C:\ACAD\LAYERS, C:\ for C:\ACAD, C:. for C:ACAD, . for ACAD.
std::string DirectoryPart(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\:");
  if (cut == std::string_view::npos) return ".";
  if (name[cut] == ':') return std::string(name.substr(0, cut + 1)) + ".";
  if (cut == 0 || name[cut - 1] == ':') return std::string(name.substr(0, cut + 1));
  return std::string(name.substr(0, cut));
}

}  // namespace

DosTextRules::DosTextRules(DosText kind, DosRules rules, IsDirectory is_directory, DosTextSink sink)
    : kind_(kind), rules_(rules), is_directory_(std::move(is_directory)), sink_(std::move(sink)) {}

void DosTextRules::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (phase_ == Phase::kDone) return;
    if (phase_ == Phase::kAfterCtrlZ) {
      LookPastCtrlZ(bytes);
      return;
    }
    const std::size_t cut = bytes.find_first_of(kCrLfOrCtrlZ);
    const std::string_view text = bytes.substr(0, cut);
    if (!text.empty()) {
      if (pending_cr_) StrayCarriageReturn();
      if (phase_ != Phase::kDone) Append(text);
      if (phase_ == Phase::kDone) return;
    }
    if (cut == std::string_view::npos) return;
    const char c = bytes[cut];
    bytes.remove_prefix(cut + 1);
    if (c == '\r') {
      if (pending_cr_) StrayCarriageReturn();
      if (phase_ == Phase::kDone) return;
      pending_cr_ = true;
    } else if (c == '\n') {
      EndLine(pending_cr_);
    } else {
      ctrl_z_line_ = line_;
      EndText();
      phase_ = Phase::kAfterCtrlZ;
    }
  }
}

void DosTextRules::Finish() {
  if (phase_ == Phase::kText) {
    if (length_ > 0 || pending_cr_) {
      Report(line_, DosRule::kNoLastLineEnd, LineText(line_) + ": the last line has no CR LF");
    }
    EndText();
  } else if (phase_ == Phase::kAfterCtrlZ) {
    EndMark();
  }
  phase_ = Phase::kDone;
}

// A Ctrl-Z followed by nothing but padding: where DOS editors put it.
void DosTextRules::EndMark() {
  Report(ctrl_z_line_, DosRule::kEndMark, LineText(ctrl_z_line_) + ": a Ctrl-Z as the end-of-file mark");
  phase_ = Phase::kDone;
}

void DosTextRules::Append(std::string_view text) {
  length_ += text.size();
  if (kind_ == DosText::kBatch) {
    const std::size_t kept = kLongestBatchLine + kShownCut + 1;
    text_.append(text.substr(0, kept - std::min(kept, text_.size())));
  }
  // Where DosTextReader ends the text, at a line no DOS program can use,
  // the rules end too.
  const std::size_t longest = kind_ == DosText::kBatch ? kLongestBatchLine + DosTextReader::kLookIntoDropped
                                                       : DosTextReader::kLongestLine;
  if (length_ <= longest) return;
  if (kind_ == DosText::kBatch) CheckLength();
  if (lf_run_ != 0) CloseLfRun(line_);
  phase_ = Phase::kDone;
}

// A CR inside a line: COMMAND.COM ends the line there, DOSBox does not. It
// counts among the line's characters, as DosTextReader keeps it.
void DosTextRules::StrayCarriageReturn() {
  pending_cr_ = false;
  if (!stray_cr_told_) {
    stray_cr_told_ = true;
    Report(line_, DosRule::kLineEnd,
           kind_ == DosText::kScript ? LineText(line_) + " holds CR: AutoCAD takes it as a key press"
                                     : LineText(line_) + " holds a CR without LF: DOS lines end in CR LF");
  }
  Append("\r");
}

void DosTextRules::EndLine(bool crlf) {
  if (crlf) {
    crlf_seen_ = true;
    if (lf_run_ != 0) CloseLfRun(line_);
  } else if (lf_run_ == 0) {
    lf_run_ = line_;
  }
  if (kind_ == DosText::kBatch) CheckBatchLine();
  text_.clear();
  length_ = 0;
  pending_cr_ = false;
  stray_cr_told_ = false;
  ++line_;
}

// The end of what DOS reads: the physical end or the first Ctrl-Z.
void DosTextRules::EndText() {
  const bool last_line = length_ > 0 || pending_cr_;
  if (last_line && kind_ == DosText::kBatch) CheckBatchLine();
  if (lf_run_ != 0) CloseLfRun(last_line ? line_ : line_ - 1);
}

// The lines from lf_run_ to `last_line` are one line to COMMAND.COM, which
// ends a line at its CR only.
void DosTextRules::CloseLfRun(int last_line) {
  const int first = std::exchange(lf_run_, 0);
  const std::string at = LineText(first) + ": ";
  std::string text;
  if (kind_ == DosText::kScript) {
    text = at + "LF-only" +
           (last_line > first ? " (to line " + std::to_string(last_line) + ")" : std::string()) +
           ": a DOS script's lines end in CR LF";
  } else if (!crlf_seen_ && first == 1) {
    text = at + "LF-only: DOS reads the whole file as one line: nothing runs";
  } else if (last_line > first) {
    text = at + "LF-only: DOS reads lines " + std::to_string(first) + " to " + std::to_string(last_line) +
           " as one line";
  } else {
    text = at + "LF-only: DOS reads the LF as part of the line";
  }
  Report(first, DosRule::kLineEnd, std::move(text));
}

void DosTextRules::LookPastCtrlZ(std::string_view bytes) {
  const std::string_view part = bytes.substr(0, DosTextReader::kLookIntoDropped - looked_past_ctrl_z_);
  looked_past_ctrl_z_ += part.size();
  if (part.find_first_not_of(DosTextReader::kPadding) != std::string_view::npos) {
    Report(ctrl_z_line_, DosRule::kCtrlZ,
           LineText(ctrl_z_line_) + ": Ctrl-Z ends it there; " +
               (kind_ == DosText::kScript ? "no drawing after it is opened" : "DOS runs nothing after it"));
    phase_ = Phase::kDone;
  } else if (looked_past_ctrl_z_ >= DosTextReader::kLookIntoDropped) {
    EndMark();  // padding as far as the reader looks
  }
}

// What COMMAND.COM runs of the line: its first 127 characters.
void DosTextRules::CheckBatchLine() {
  CheckLength();
  const std::string_view line = std::string_view(text_).substr(0, kLongestBatchLine);
  const std::vector<std::string_view> words = BatchWords(line);
  if (words.empty()) return;
  if (words.front().starts_with(':')) {
    const std::string_view label =
        words.front().size() > 1 ? words.front().substr(1) : (words.size() > 1 ? words[1] : "");
    CheckLabel(label);
    return;
  }
  CheckIfExist(line);
  CheckRedirection(line);
}

void DosTextRules::CheckLength() {
  if (length_ <= kLongestBatchLine) return;
  std::string cut = text_.substr(kLongestBatchLine, kShownCut);
  if (length_ > kLongestBatchLine + kShownCut) cut.replace(kShownCut - 3, 3, "...");
  Report(line_, DosRule::kLongLine,
         LineText(line_) + ": DOS runs only its first " + std::to_string(kLongestBatchLine) +
             " characters: not \"" + cut + "\"");
}

// COMMAND.COM goes to the first label the same as GOTO's in its first 8
// characters: a later one is never reached. "::" begins a comment.
void DosTextRules::CheckLabel(std::string_view label) {
  if (label.empty() || label.front() == ':') return;
  const std::string key = platform::UpperCase(label.substr(0, kLabelLength));
  const auto [it, added] = labels_.try_emplace(key, Label{line_, std::string(label)});
  if (added) return;
  const Label& first = it->second;
  Report(line_, DosRule::kSameLabel,
         LineText(line_) + ": GOTO " + std::string(label) + " goes to line " + std::to_string(first.line) +
             (EqualIgnoringCase(first.name, label) ? ", the same label" : ", the same in 8 characters"));
}

// IF [NOT] EXIST name, also after another IF on the same line. MS-DOS and
// DOSBox-X find a directory's name false, DOSBox finds it true; name\NUL
// is true in all of them.
void DosTextRules::CheckIfExist(std::string_view line) {
  if (!is_directory_) return;
  std::vector<std::string_view> words = BatchWords(line);
  if (!words.empty() && words.front().starts_with('@')) words.front().remove_prefix(1);
  std::size_t at = 0;
  while (at < words.size() && EqualIgnoringCase(words[at], "IF")) {
    ++at;
    if (at < words.size() && EqualIgnoringCase(words[at], "NOT")) ++at;
    if (at + 1 >= words.size()) return;
    if (EqualIgnoringCase(words[at], "EXIST")) {
      const auto name = BatchWordText(words[at + 1]);
      if (name && !EndsWithNul(*name) && is_directory_(*name)) {
        Report(line_, DosRule::kIfExistFolder,
               LineText(line_) + ": IF EXIST " + *name +
                   ": a directory, false in MS-DOS (true in DOSBox); test " + *name + "\\NUL",
               *name);
      }
    } else if (!EqualIgnoringCase(words[at], "ERRORLEVEL")) {
      return;
    }
    at += 2;
  }
}

void DosTextRules::CheckRedirection(std::string_view line) {
  for (std::size_t at = line.find_first_of("<>"); at != std::string_view::npos;
       at = line.find_first_of("<>", at + 1)) {
    if (at == 0 || (line[at - 1] != ' ' && line[at - 1] != '\t')) continue;
    Report(line_, DosRule::kBlankBeforeRedirection,
           LineText(line_) + ": a blank before " + line[at] + ": MS-DOS keeps it in the command");
    return;
  }
}

void DosTextRules::Report(int line, DosRule rule, std::string text, std::string name) {
  const bool strict_only = rule == DosRule::kEndMark || rule == DosRule::kNoLastLineEnd ||
                           rule == DosRule::kBlankBeforeRedirection;
  if (strict_only && rules_ != DosRules::kStrictest) return;
  sink_(DosTextFinding{line, rule, std::move(text), std::move(name)});
}

std::vector<DosTextFinding> DosTextFindings(std::string_view bytes, DosText kind, DosRules rules,
                                            const IsDirectory& is_directory) {
  std::vector<DosTextFinding> findings;
  DosTextRules scan(kind, rules, is_directory, [&](DosTextFinding f) { findings.push_back(std::move(f)); });
  scan.Feed(bytes);
  scan.Finish();
  return findings;
}

void CheckDosTextFile(platform::Dos& dos, std::string_view path, DosText kind, const DosTextSink& sink) {
  // A per-drawing batch file tests thousands of names in a folder that holds
  // no directory; that folder is read once, not once a name.
  std::map<std::string, bool> may_hold;
  IsDirectory is_directory;
  if (kind == DosText::kBatch) {
    is_directory = [&](std::string_view name) {
      const std::string parent = platform::UpperCase(DirectoryPart(name));
      auto it = may_hold.find(parent);
      if (it == may_hold.end())
        it = may_hold.emplace(parent, platform::MayHoldDirectories(dos, parent)).first;
      return it->second && platform::Examine(dos, name).kind == platform::FileFacts::Kind::kDirectory;
    };
  }
  DosTextRules rules(kind, DosRules::kWhatDosRuns, is_directory, sink);
  try {
    const auto file = dos.OpenForReading(path);
    while (!rules.done()) {
      const std::string_view ahead = file->Ahead();
      if (ahead.empty()) break;
      rules.Feed(ahead);
      file->Skip(ahead.size());
    }
  } catch (const platform::RunTimeError&) {
    return;  // the file's reader says why
  }
  rules.Finish();
}

}  // namespace mirvadex::batch
