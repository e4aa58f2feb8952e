#include "batch/preflight.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "batch/per_drawing.h"
#include "platform/dos/file_facts.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using platform::FileFacts;

constexpr std::size_t kVersionCodeBytes = 6;

// "C:\ACAD\X.DWG" -> "C:\ACAD\"; a path without a backslash has none.
std::string DirectoryOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1));
}

std::string Counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Why DOS would not open `path` as a file, or nothing when it would.
std::optional<std::string> WhyMissing(const FileFacts& facts, std::string_view path) {
  switch (facts.kind) {
    case FileFacts::Kind::kFile:
      return std::nullopt;
    case FileFacts::Kind::kMissing:
      return "missing: DOS finds no such file";
    case FileFacts::Kind::kNoDirectory:
      return "missing: DOS finds no directory " + DirectoryOf(path);
    case FileFacts::Kind::kNoDrive: {
      const char drive = path.size() >= 2 && path[1] == ':' ? platform::UpperChar(path[0]) : 'C';
      return std::string("missing: there is no drive ") + drive + " (MIRVADEX_DRIVE_" + drive +
             " is not set, or not a directory)";
    }
    case FileFacts::Kind::kBadName:
      return "missing: not a path DOS accepts (8.3 names, 127 characters at most)";
    case FileFacts::Kind::kDirectory:
      return "missing: a directory of that name stands there";
    case FileFacts::Kind::kOther:
      return "missing: not a plain file";
  }
  return std::nullopt;
}

class Checker {
 public:
  Checker(platform::Dos& dos, PreflightReport& report) : dos_(dos), report_(report) {}

  void Run();

 private:
  void Finding(std::string_view path, std::string_view text) {
    report_.findings.push_back(std::string(path) + ": " + std::string(text));
  }
  // The whole file, or nothing after a finding about it.
  std::optional<std::string> ReadWhole(std::string_view path);
  std::string SeenFrom(std::string_view path) const;
  void FollowDirectoryChanges(std::string_view batch);
  void CheckDrawing(const ScriptBlock& block);
  void CheckProgress(const DrawingStart& start);
  std::string LikelyCause(const ScriptBlock& block);
  void NoteRelease11();
  void CheckVersion(std::string_view path, const FileFacts& facts);
  void CheckBackupDirectory(const ScriptBlock& block, std::string_view path, const FileFacts& drawing);

  platform::Dos& dos_;
  PreflightReport& report_;
  long release11_drawings_ = 0;
};

// Where DOS looks for a path that does not start at a drive's root: the
// script name typed without one is looked for from \ACAD, where the batch
// file has changed to, and not where it was written.
std::string Checker::SeenFrom(std::string_view path) const {
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  const std::string_view rest = path.substr(has_drive ? 2 : 0);
  const char drive = has_drive ? platform::UpperChar(path[0]) : dos_.current_drive();
  if (!rest.empty() && rest[0] == '\\') return has_drive ? "" : std::string(" (on drive ") + drive + ")";
  return std::string(" (seen from ") + drive + ":" + dos_.CurrentDirectory(drive) + ")";
}

std::optional<std::string> Checker::ReadWhole(std::string_view path) {
  const FileFacts facts = platform::Examine(dos_, path);
  if (auto why = WhyMissing(facts, path)) {
    Finding(path, *why + SeenFrom(path));
    return std::nullopt;
  }
  try {
    const auto file = dos_.OpenForReading(path);
    std::string text;
    for (int byte = file->Get(); byte >= 0; byte = file->Get()) text.push_back(static_cast<char>(byte));
    return text;
  } catch (const platform::RunTimeError& error) {
    Finding(path, "cannot be read: " + std::string(platform::ErrorText(error.number())));
    return std::nullopt;
  }
}

// The batch file changes directory before it starts AutoCAD; the script's
// paths are seen from there.
void Checker::FollowDirectoryChanges(std::string_view batch) {
  for (const std::string_view line : SplitLines(batch)) {
    if (line.size() < 3 || !platform::EqualIgnoringCase(line.substr(0, 2), "CD")) continue;
    if (line[2] != '\\' && line[2] != ' ') continue;
    const std::string_view target = line.substr(line[2] == ' ' ? 3 : 2);
    try {
      dos_.ChangeDirectory(target);
    } catch (const platform::RunTimeError&) {
      Finding(kBatchFile,
              "\"" + std::string(line) + "\" fails: DOS finds no directory " + std::string(target));
    }
  }
}

void Checker::Run() {
  const auto batch = ReadWhole(kBatchFile);
  if (!batch) {
    report_.notes.push_back("nothing to check: run mirvadex first to prepare the batch run");
    return;
  }
  FollowDirectoryChanges(*batch);
  std::vector<DrawingStart> starts;
  for (const std::string_view line : SplitLines(*batch)) {
    if (auto start = DrawingStartOf(line)) starts.push_back(std::move(*start));
  }
  if (!starts.empty()) {
    report_.per_drawing = true;
    for (const auto& start : starts) CheckProgress(start);
    NoteRelease11();
    return;
  }
  const auto script_path = ScriptNamedBy(*batch);
  if (!script_path) {
    Finding(kBatchFile, "its last line does not start AutoCAD on a script (\"ACAD ACAD script\")");
    return;
  }
  const auto script = ReadWhole(*script_path);
  if (!script) return;
  const ParsedScript parsed = ParseScript(*script);
  for (const auto& block : parsed.blocks) CheckDrawing(block);
  if (parsed.bad_line) {
    Finding(*script_path, "line " + std::to_string(*parsed.bad_line) + " should be " + parsed.expected +
                              "; nothing after it is checked");
  } else if (parsed.blocks.empty()) {
    report_.notes.push_back(*script_path + " names no drawing");
  }
  NoteRelease11();
}

void Checker::NoteRelease11() {
  if (release11_drawings_ == 0) return;
  const bool one = release11_drawings_ == 1;
  report_.notes.push_back(Counted(release11_drawings_, "drawing is", "drawings are") +
                          " AC1009 (Release 11 and 12): " + (one ? "it needs" : "they need") +
                          " Release 11; Release 10 reads up to AC1006");
}

// A drawing is finished once the batch file has left its marker, and saved
// when its file changed after its script was written: every end form writes
// the drawing, so a session that ended without writing it did not save it.
void Checker::CheckProgress(const DrawingStart& start) {
  DrawingProgress progress{DrawingProgress::State::kNotStarted, start.script, start.marker, {}};
  const auto script = ReadWhole(start.script);
  const ParsedScript parsed = script ? ParseScript(*script) : ParsedScript{};
  if (script && (parsed.bad_line || parsed.blocks.size() != 1)) {
    Finding(start.script, "should hold one drawing's block and the closing line \"0\"");
  }
  if (!script || parsed.bad_line || parsed.blocks.size() != 1) {
    report_.progress.push_back(std::move(progress));
    return;
  }
  const ScriptBlock& block = parsed.blocks.front();
  progress.drawing = block.drawing + ".DWG";
  if (platform::Examine(dos_, start.marker).kind != FileFacts::Kind::kFile) {
    CheckDrawing(block);
  } else {
    const FileFacts written = platform::Examine(dos_, start.script);
    const FileFacts drawing = platform::Examine(dos_, progress.drawing);
    if (drawing.kind == FileFacts::Kind::kFile && drawing.modified > written.modified) {
      progress.state = DrawingProgress::State::kSaved;
    } else {
      progress.state = DrawingProgress::State::kNotSaved;
      progress.cause = LikelyCause(block);
    }
  }
  report_.progress.push_back(std::move(progress));
}

// What the check before the run finds about the drawing, as one text.
std::string Checker::LikelyCause(const ScriptBlock& block) {
  const std::size_t before = report_.findings.size();
  CheckDrawing(block);
  std::string cause;
  for (std::size_t i = before; i < report_.findings.size(); ++i) {
    std::string_view text = report_.findings[i];
    const std::size_t cut = text.find(": ");
    if (cut != std::string_view::npos) text.remove_prefix(cut + 2);
    if (!cause.empty()) cause += "; ";
    cause += text;
  }
  report_.findings.resize(before);
  return cause;
}

void Checker::CheckDrawing(const ScriptBlock& block) {
  ++report_.drawings_checked;
  // AutoCAD adds the extension to the name it is given.
  const std::string path = block.drawing + ".DWG";
  const FileFacts facts = platform::Examine(dos_, path, kVersionCodeBytes);
  if (auto why = WhyMissing(facts, path)) {
    Finding(path, *why);
  } else if (!facts.readable) {
    Finding(path, "cannot be read: the host refuses it");
  } else {
    CheckVersion(path, facts);
  }
  if (facts.kind == FileFacts::Kind::kFile && facts.read_only) Finding(path, "read-only: saving it fails");
  if (block.end != EndForm::kEnd) CheckBackupDirectory(block, path, facts);
}

void Checker::CheckVersion(std::string_view path, const FileFacts& facts) {
  using Verdict = DrawingVersion::Verdict;
  const DrawingVersion version = ClassifyDrawing(facts.head);
  switch (version.verdict) {
    case Verdict::kOpens:
      break;
    case Verdict::kNeedsRelease11:
      ++release11_drawings_;
      break;
    case Verdict::kTooNew:
      Finding(path,
              version.code + " (" + version.release +
                  "): no DOS release opens it (AC1009 needs Release 11; Release 10 reads up to AC1006)");
      break;
    case Verdict::kNotDrawing:
      Finding(path, facts.head.empty() ? "not a drawing: the file is empty"
                                       : "not a drawing: no DWG version code at its start");
      break;
  }
}

void Checker::CheckBackupDirectory(const ScriptBlock& block, std::string_view path,
                                   const FileFacts& drawing) {
  const std::string dir = DirectoryOf(block.backup);
  const bool told =
      (drawing.kind == FileFacts::Kind::kNoDirectory || drawing.kind == FileFacts::Kind::kNoDrive) &&
      platform::EqualIgnoringCase(dir, DirectoryOf(path));
  if (told) return;
  const FileFacts facts = platform::Examine(dos_, dir.empty() ? "." : dir);
  if (facts.kind != FileFacts::Kind::kDirectory) {
    Finding(block.backup, "the backup's directory " + dir + " is missing");
  }
}

}  // namespace

PreflightReport CheckBatchRun(platform::Dos& dos) {
  PreflightReport report;
  Checker(dos, report).Run();
  return report;
}

std::string ProgressLine(const DrawingProgress& drawing) {
  switch (drawing.state) {
    case DrawingProgress::State::kNotStarted:
      return drawing.drawing + ": not started";
    case DrawingProgress::State::kSaved:
      return drawing.drawing + ": finished and saved";
    case DrawingProgress::State::kNotSaved:
      break;
  }
  return drawing.drawing + ": finished but not saved" +
         (drawing.cause.empty() ? "" : " (" + drawing.cause + ")");
}

namespace {

long InState(const PreflightReport& report, DrawingProgress::State state) {
  return static_cast<long>(
      std::ranges::count_if(report.progress, [&](const DrawingProgress& d) { return d.state == state; }));
}

}  // namespace

long NotSaved(const PreflightReport& report) { return InState(report, DrawingProgress::State::kNotSaved); }

std::vector<std::string> ProgressSummary(const PreflightReport& report) {
  const long done = InState(report, DrawingProgress::State::kSaved);
  const long not_saved = NotSaved(report);
  const long not_started = InState(report, DrawingProgress::State::kNotStarted);
  std::vector<std::string> lines{std::to_string(done) + " of " + std::to_string(report.progress.size()) +
                                 " done, " + std::to_string(not_saved) + " not saved, " +
                                 std::to_string(not_started) + " not started"};
  if (not_saved > 0) {
    lines.push_back("to run again only the " + Counted(not_saved, "drawing", "drawings") +
                    " not saved: mirvadex --redo-unsaved, then C:\\DUDU in DOS");
  }
  if (not_started > 0) {
    lines.push_back("C:\\DUDU in DOS goes on with the " + Counted(not_started, "drawing", "drawings") +
                    " not started");
  }
  return lines;
}

std::string RedoLine(long markers_removed) {
  if (markers_removed == 0) return "no drawing finished without being saved: nothing to run again";
  return Counted(markers_removed, "marker", "markers") + " removed: C:\\DUDU in DOS starts " +
         (markers_removed == 1 ? "that drawing" : "those drawings") + " again";
}

std::string SummaryLine(const PreflightReport& report) {
  return Counted(report.drawings_checked, "drawing", "drawings") + " checked, " +
         (report.findings.empty()
              ? std::string("no findings")
              : Counted(static_cast<long>(report.findings.size()), "finding", "findings"));
}

}  // namespace mirvadex::batch
