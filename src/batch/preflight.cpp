#include "batch/preflight.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/batch.h"
#include "batch/dos_text_rules.h"
#include "batch/file_formats.h"
#include "batch/set_swap.h"
#include "batch/text_reader.h"
#include "platform/cp437.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/file_facts.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using platform::FileFacts;

constexpr std::string_view kReleaseNote = "AC1009 needs Release 11; Release 10 reads up to AC1006";

// "C:\ACAD\X.DWG" -> "C:\ACAD\"; a path without a backslash has none.
std::string DirectoryOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1));
}

std::string LineText(int line) { return "line " + std::to_string(line); }

// A host path in the report's code page 437; what it lacks shows as "?".
std::string HostPathText(const std::filesystem::path& path) {
  std::u32string wide;
  try {
    wide = path.u32string();
  } catch (const std::system_error&) {
    return std::string(path.string().size(), '?');
  }
  std::string text;
  for (const char32_t ch : wide)
    text.push_back(static_cast<char>(platform::UnicodeToCp437(ch).value_or('?')));
  return text;
}

// How a control character is known at the keyboard: "Ctrl-D".
std::string KeyName(unsigned char byte) {
  switch (byte) {
    case 0:
      return "NUL";
    case 9:
      return "Tab";
    case 13:
      return "CR";
    case 27:
      return "Esc";
    default:
      return std::string("Ctrl-") + static_cast<char>('@' + byte);
  }
}

// DOS opens the device of a reserved name whatever its extension (CON is
// the keyboard): such a script is never read from the file of that name.
std::optional<std::string> DeviceNamed(std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of("\\:") + 1);
  if (!platform::dos::IsDeviceName(name)) return std::nullopt;
  return "a device name: DOS opens the device " + platform::UpperCase(name.substr(0, name.find('.'))) +
         ", not a script file";
}

// What DOS does not find, by the rule the prompts refuse typed names by.
std::string_view MissedText(platform::dos::DosMisses missed) {
  return missed == platform::dos::DosMisses::kDirectoryTooLong
             ? "a directory of over 63 characters: DOS finds no such file"
             : "a name outside ASCII: DOSBox finds no such file";
}

class Checker {
 public:
  Checker(platform::Dos& dos, PreflightReport& report, const FindingSink& sink)
      : dos_(dos), report_(report), sink_(sink) {}

  void Run();

 private:
  void Finding(std::string_view path, std::string_view text);
  std::optional<std::string> WhyMissing(const FileFacts& facts, std::string_view path) const;
  // The file open for reading, or nothing after a finding about it.
  std::unique_ptr<platform::InputFile> Open(std::string_view path, const FileFacts& facts);
  std::string SeenFrom(std::string_view path) const;
  // The batch file's last line that is not blank, the directory changes
  // before it followed; nothing after a finding.
  std::optional<std::string> ReadBatch();
  void FollowDirectoryChange(std::string_view line);
  void CheckScript(std::string_view path);
  void CheckCharacters(std::string_view path, int line_number, std::string_view line);
  void CheckDosText(std::string_view path, DosText kind);
  void ReportLongLine(std::string_view path, const DosTextReader& reader);
  void CheckDrawing(const ScriptBlock& block);
  // False after a finding: DOS does not find the path as it is spelled.
  bool CheckSpelling(std::string_view path);
  void CheckVersion(std::string_view path, const FileFacts& facts);
  void CheckBackupDirectory(const ScriptBlock& block, std::string_view path, const FileFacts& drawing);
  void AddReleaseNotes();
  bool CheckSetFolder();
  void CheckProgress(const SetDrawing& drawing);
  std::optional<Marker> FindMarker(const SetDrawing& drawing, DrawingProgress& progress);
  void CheckAutoCadReturns();
  std::optional<ScriptBlock> ReadDrawingScript(std::string_view path);
  std::string LikelyCause(const ScriptBlock& block);

  platform::Dos& dos_;
  PreflightReport& report_;
  const FindingSink& sink_;
  long release11_drawings_ = 0;
  long too_new_drawings_ = 0;
  long outside_ascii_names_ = 0;
  // The set of a batch file that starts AutoCAD once a drawing.
  std::optional<SetReference> set_;
  // Where findings go instead while a drawing's likely cause is looked for.
  std::vector<std::string>* taken_ = nullptr;
};

void Checker::Finding(std::string_view path, std::string_view text) {
  if (taken_ != nullptr) {
    taken_->emplace_back(text);
    return;
  }
  ++report_.finding_count;
  std::string line = std::string(path) + ": " + std::string(text);
  if (sink_) {
    sink_(line);
  } else {
    report_.findings.push_back(std::move(line));
  }
}

// Why DOS would not open `path` as a file, or nothing when it would.
std::optional<std::string> Checker::WhyMissing(const FileFacts& facts, std::string_view path) const {
  switch (facts.kind) {
    case FileFacts::Kind::kFile:
      return std::nullopt;
    case FileFacts::Kind::kMissing:
      return "missing: DOS finds no such file";
    case FileFacts::Kind::kNoDirectory:
      return "missing: DOS finds no directory " + DirectoryOf(path);
    case FileFacts::Kind::kNoDrive: {
      const char drive = platform::dos::DriveOf(path, dos_.current_drive());
      const std::string variable = std::string("MIRVADEX_DRIVE_") + drive;
      if (const auto root = dos_.drives().Root(drive)) {
        return "missing: " + variable + " is " + HostPathText(*root) + ", not a directory";
      }
      return std::string("missing: no drive ") + drive + " (" + variable + " is not set)";
    }
    case FileFacts::Kind::kBadName:
      return "missing: not a DOS name (8.3, 127 characters at most)";
    case FileFacts::Kind::kDirectory:
      return "missing: a directory of that name stands there";
    case FileFacts::Kind::kOther:
      return "missing: not a plain file";
  }
  return std::nullopt;
}

// Where DOS looks for a path that does not start at a drive's root: the
// script name typed without one is looked for from \ACAD, where the batch
// file has changed to, and not where it was written.
std::string Checker::SeenFrom(std::string_view path) const {
  const bool has_drive = platform::dos::HasDrive(path);
  const std::string_view rest = platform::dos::AfterDrive(path);
  const char drive = platform::dos::DriveOf(path, dos_.current_drive());
  if (!rest.empty() && rest[0] == '\\') return has_drive ? "" : std::string(" (on drive ") + drive + ")";
  return std::string(" (seen from ") + drive + ":" + dos_.CurrentDirectory(drive) + ")";
}

std::unique_ptr<platform::InputFile> Checker::Open(std::string_view path, const FileFacts& facts) {
  if (auto why = WhyMissing(facts, path)) {
    Finding(path, *why + (facts.kind == FileFacts::Kind::kNoDrive ? "" : SeenFrom(path)));
    return nullptr;
  }
  try {
    return dos_.OpenForReading(path);
  } catch (const platform::RunTimeError& error) {
    Finding(path, "cannot be read: " + std::string(platform::ErrorText(error.number())));
    return nullptr;
  }
}

std::optional<std::string> Checker::ReadBatch() {
  const FileFacts facts = platform::Examine(dos_, kBatchFile);
  const auto file = Open(kBatchFile, facts);
  if (!file) {
    if (facts.kind == FileFacts::Kind::kMissing) {
      report_.notes.push_back("nothing to check: run mirvadex first to prepare the batch run");
    }
    return std::nullopt;
  }
  // Read as COMMAND.COM runs it: a line's first 127 characters.
  DosTextReader reader(*file, kLongestBatchLine, DosTextReader::LongLine::kCut);
  SetBatchReader set_reader;
  std::string last;
  try {
    while (const auto line = reader.Next()) {
      FollowDirectoryChange(*line);
      set_reader.Read(*line);
      if (line->find_first_not_of(" \t") != std::string_view::npos) last = *line;
    }
  } catch (const platform::RunTimeError& error) {
    Finding(kBatchFile, "cannot be read: " + std::string(platform::ErrorText(error.number())));
    return std::nullopt;
  }
  CheckDosText(kBatchFile, DosText::kBatch);
  // What comes after a Ctrl-Z, or a line too long to read, is not run (the
  // DOS rules tell where): the line that starts AutoCAD may be among it.
  if (reader.cut_short() && !ScriptStartedBy(last)) return std::nullopt;
  set_ = set_reader.Result();
  return last;
}

// The batch file changes directory before it starts AutoCAD; the script's
// paths are seen from there.
void Checker::FollowDirectoryChange(std::string_view line) {
  if (line.size() < 3 || !platform::EqualIgnoringCase(line.substr(0, 2), "CD")) return;
  if (line[2] != '\\' && line[2] != ' ') return;
  const std::string_view target = line.substr(line[2] == ' ' ? 3 : 2);
  try {
    dos_.ChangeDirectory(target);
  } catch (const platform::RunTimeError&) {
    Finding(kBatchFile, "\"" + std::string(line) + "\" fails: DOS finds no directory " + std::string(target));
  }
}

void Checker::Run() {
  const auto last = ReadBatch();
  if (!last) return;
  // The batch file and its set may not match until the next run puts right
  // what a killed one left.
  for (const auto& swap : InterruptedSwapFindings(dos_, set_, set_ ? std::nullopt : ScriptStartedBy(*last)))
    Finding(swap.folder, swap.text);
  if (set_) {
    report_.per_drawing = true;
    report_.set_form = set_->form;
    if (!CheckSetFolder()) return;
    CheckAutoCadReturns();
    for (const auto& drawing : set_->drawings) CheckProgress(drawing);
    AddReleaseNotes();
    return;
  }
  const auto script_path = ScriptStartedBy(*last);
  if (!script_path) {
    Finding(kBatchFile, "its last line does not start AutoCAD (\"ACAD ACAD script\")");
    return;
  }
  if (const auto device = DeviceNamed(*script_path)) {
    Finding(*script_path, *device);
    return;
  }
  // AutoCAD is started on a script it does not find: no drawing is opened.
  if (CheckSpelling(*script_path)) CheckScript(*script_path);
  AddReleaseNotes();
}

void Checker::CheckScript(std::string_view path) {
  const auto file = Open(path, platform::Examine(dos_, path));
  if (!file) return;
  CheckDosText(path, DosText::kScript);
  DosTextReader reader(*file);
  const NextLine next = [&]() -> std::optional<std::string_view> {
    const auto line = reader.Next();
    if (line) CheckCharacters(path, reader.line_number(), *line);
    return line;
  };
  long blocks = 0;
  ParsedScript parsed;
  try {
    parsed = ParseScript(next, [&](const ScriptBlock& block) {
      ++blocks;
      CheckDrawing(block);
    });
  } catch (const platform::RunTimeError& error) {
    Finding(path, "cannot be read: " + std::string(platform::ErrorText(error.number())));
    return;
  }
  if (parsed.bad_line && reader.cut_short() && *parsed.bad_line >= reader.stop_line()) {
    // A Ctrl-Z there is told by the DOS rules.
    if (reader.stop() == DosTextReader::Stop::kLongLine) ReportLongLine(path, reader);
  } else if (parsed.bad_line) {
    Finding(path, LineText(*parsed.bad_line) + " should be " + parsed.expected + "; the rest unchecked");
  } else if (blocks == 0) {
    report_.notes.push_back(std::string(path) + " names no drawing");
  }
}

// The line editor takes control characters as characters, and a hand
// editor keeps them, but AutoCAD reads a script as typed keys. A CR is a
// line end gone wrong, which the DOS rules tell.
void Checker::CheckCharacters(std::string_view path, int line_number, std::string_view line) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 || byte == '\r') continue;
    Finding(path, LineText(line_number) + " holds " + KeyName(byte) + ": AutoCAD takes it as a key press");
    return;
  }
}

// What DOS makes of the file's line ends, long lines, Ctrl-Z, labels and
// IF EXIST.
void Checker::CheckDosText(std::string_view path, DosText kind) {
  CheckDosTextFile(dos_, path, kind, [&](const DosTextFinding& found) { Finding(path, found.text); });
}

void Checker::ReportLongLine(std::string_view path, const DosTextReader& reader) {
  Finding(path, LineText(reader.stop_line()) + " is over " + std::to_string(DosTextReader::kLongestLine) +
                    " characters long: DOS reads no such line");
}

void Checker::CheckDrawing(const ScriptBlock& block) {
  ++report_.drawings_checked;
  // AutoCAD adds the extension to the name it is given.
  const std::string path = block.drawing + ".DWG";
  CheckSpelling(path);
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

// The script's bytes are code page 437; only a DOS that reads the drive's
// host names in that code page (FAT media) finds a name outside ASCII as the
// script spells it. DOSBox takes the host's bytes as they are.
// A directory past DOS's 63 characters is never entered, on any drive.
bool Checker::CheckSpelling(std::string_view path) {
  const auto missed = dos_.MissedByDos(path);
  if (missed == platform::dos::DosMisses::kNothing) return true;
  if (missed != platform::dos::DosMisses::kDirectoryTooLong) ++outside_ascii_names_;
  Finding(path, MissedText(missed));
  return false;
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
      ++too_new_drawings_;
      Finding(path, version.code + " (" + version.release + "): no DOS release opens it");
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

// The batch file stops at once without its stamp (or, in the earlier form,
// its first script): one finding says it all, rather than one for every
// drawing. Whether the set can run at all.
bool Checker::CheckSetFolder() {
  const std::string first = set_->form == SetForm::kStamped
                                ? set_->folder + "\\" + StampName(set_->id)
                                : (set_->drawings.empty() ? std::string() : set_->drawings.front().script);
  if (first.empty()) return true;
  if (auto why = WhyMissing(platform::Examine(dos_, first), first)) {
    Finding(first, *why + ": C:\\DUDU stops before the first drawing; run mirvadex --per-drawing again");
    return false;
  }
  return true;
}

// The drawing's marker, the first of its states that is there (a drawing
// has one); in the earlier form only "done" is marked.
std::optional<Marker> Checker::FindMarker(const SetDrawing& drawing, DrawingProgress& progress) {
  const auto is_file = [&](const std::string& path) {
    return platform::Examine(dos_, path).kind == FileFacts::Kind::kFile;
  };
  if (set_->form == SetForm::kEarlier) {
    progress.marker = drawing.marker_base + std::string(ExtensionOf(Marker::kDone));
    return is_file(progress.marker) ? std::optional(Marker::kDone) : std::nullopt;
  }
  for (const Marker marker : kMarkers) {
    const std::string path = drawing.marker_base + std::string(ExtensionOf(marker));
    if (is_file(path)) {
      progress.marker = path;
      return marker;
    }
  }
  progress.marker = drawing.marker_base + std::string(ExtensionOf(Marker::kToDo));
  return std::nullopt;
}

// A drawing is finished once the batch file has marked it done, and saved
// when its file changed after its script was written: every end form writes
// the drawing, so a session that ended without writing it did not save it.
void Checker::CheckProgress(const SetDrawing& set_drawing) {
  DrawingProgress progress{DrawingProgress::State::kNotStarted, set_drawing.script, {}, {}};
  const auto block = ReadDrawingScript(set_drawing.script);
  if (!block) {
    report_.progress.push_back(std::move(progress));
    return;
  }
  progress.drawing = block->drawing + ".DWG";
  const auto marker = FindMarker(set_drawing, progress);
  if (!marker) {
    if (set_->form == SetForm::kStamped)
      progress.state = DrawingProgress::State::kNoMarker;
    else
      CheckDrawing(*block);
  } else if (*marker == Marker::kToDo) {
    CheckDrawing(*block);
  } else if (*marker != Marker::kDone) {
    progress.state = DrawingProgress::State::kStopped;
  } else {
    const FileFacts written = platform::Examine(dos_, set_drawing.script);
    const FileFacts drawing = platform::Examine(dos_, progress.drawing);
    if (drawing.kind == FileFacts::Kind::kFile && drawing.modified > written.modified) {
      progress.state = DrawingProgress::State::kSaved;
    } else {
      progress.state = DrawingProgress::State::kNotSaved;
      progress.cause = LikelyCause(*block);
    }
  }
  report_.progress.push_back(std::move(progress));
}

// DOS takes ACAD.COM, then ACAD.EXE, then ACAD.BAT from the directory the
// batch file changed to. A batch file started from a batch file never
// returns: the run would end after the first drawing.
void Checker::CheckAutoCadReturns() {
  const auto is_file = [&](std::string_view name) {
    return platform::Examine(dos_, name).kind == FileFacts::Kind::kFile;
  };
  if (is_file("ACAD.COM") || is_file("ACAD.EXE") || !is_file("ACAD.BAT")) return;
  const char drive = dos_.current_drive();
  Finding(
      std::string(1, drive) + ":" + dos_.CurrentDirectory(drive) +
          (dos_.CurrentDirectory(drive).ends_with('\\') ? "" : "\\") + "ACAD.BAT",
      "starts AutoCAD as a batch file, which does not return to C:\\DUDU: only the first drawing would run");
}

// The one block of a drawing's script, or nothing after a finding about it.
std::optional<ScriptBlock> Checker::ReadDrawingScript(std::string_view path) {
  const auto file = Open(path, platform::Examine(dos_, path));
  if (!file) return std::nullopt;
  DosTextReader reader(*file);
  std::vector<ScriptBlock> blocks;
  ParsedScript parsed;
  try {
    parsed = ParseScript([&] { return reader.Next(); },
                         [&](const ScriptBlock& block) { blocks.push_back(block); });
  } catch (const platform::RunTimeError& error) {
    Finding(path, "cannot be read: " + std::string(platform::ErrorText(error.number())));
    return std::nullopt;
  }
  if (parsed.bad_line || blocks.size() != 1) {
    Finding(path, "should hold one drawing's block and the closing line \"0\"");
    return std::nullopt;
  }
  return std::move(blocks.front());
}

// What the check before the run finds about the drawing, as one text.
std::string Checker::LikelyCause(const ScriptBlock& block) {
  std::vector<std::string> found;
  taken_ = &found;
  CheckDrawing(block);
  taken_ = nullptr;
  std::string cause;
  for (const auto& text : found) cause += (cause.empty() ? "" : "; ") + text;
  return cause;
}

// Which DOS release reads what, and which DOS finds names outside ASCII,
// said once for every drawing it concerns.
void Checker::AddReleaseNotes() {
  if (release11_drawings_ > 0) {
    report_.notes.push_back(Counted(release11_drawings_, "drawing is", "drawings are") +
                            " AC1009 (Release 11 and 12)");
  }
  if (release11_drawings_ > 0 || too_new_drawings_ > 0) report_.notes.emplace_back(kReleaseNote);
  if (outside_ascii_names_ > 0) {
    // FAT media hold names in code page 437, as the script spells them.
    report_.notes.emplace_back("outside ASCII: for FAT media, name the drive in MIRVADEX_CP437_DRIVES");
  }
}

}  // namespace

PreflightReport CheckBatchRun(platform::Dos& dos, const FindingSink& sink) {
  PreflightReport report;
  Checker(dos, report, sink).Run();
  return report;
}

std::string SummaryLine(const PreflightReport& report) {
  // A per-drawing run checks only the drawings that its batch file has still
  // to start: those it finished are told by their progress lines.
  const std::string checked = report.per_drawing ? " not started checked, " : " checked, ";
  return Counted(report.drawings_checked, "drawing", "drawings") + checked +
         (report.finding_count == 0 ? std::string("no findings")
                                    : Counted(report.finding_count, "finding", "findings"));
}

}  // namespace mirvadex::batch
