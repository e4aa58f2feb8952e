#include "batch/preflight.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "batch/check_report.h"
#include "batch/checker.h"
#include "batch/dos_text_rules.h"
#include "batch/file_formats.h"
#include "batch/set_swap.h"
#include "batch/text_reader.h"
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

// The directory DOS has changed to on the current drive, with its trailing
// backslash: "C:\ACAD".
std::string CurrentPlace(const platform::Dos& dos) {
  const char drive = dos.current_drive();
  const std::string dir = dos.CurrentDirectory(drive);
  return std::string(1, drive) + ":" + dir + (dir.ends_with('\\') ? "" : "\\");
}

}  // namespace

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

FileFacts Checker::Look(std::string_view path, std::size_t head_bytes) {
  drives_used_.insert(platform::dos::DriveOf(path, dos_.current_drive()));
  return platform::Examine(dos_, path, head_bytes);
}

std::optional<std::string> Checker::WhyMissing(const FileFacts& facts, std::string_view path) {
  using Kind = FileFacts::Kind;
  // A name that is not where the path says may be on a drive that is not
  // the folder the user meant: the notes then say which folder each is.
  missing_seen_ = missing_seen_ || facts.kind == Kind::kMissing || facts.kind == Kind::kNoDirectory ||
                  facts.kind == Kind::kNoDrive;
  switch (facts.kind) {
    case Kind::kFile:
      return std::nullopt;
    case Kind::kMissing:
      return "missing: DOS finds no such file";
    case Kind::kNoDirectory:
      return "missing: DOS finds no directory " + DirectoryOf(path);
    case Kind::kNoDrive: {
      const char drive = platform::dos::DriveOf(path, dos_.current_drive());
      return "missing: " + DriveText(dos_.drives(), drive) +
             (dos_.drives().Root(drive) ? ", not a directory" : "");
    }
    case Kind::kBadName:
      return "missing: not a DOS name (8.3, 127 characters at most)";
    case Kind::kDirectory:
      return "missing: a directory of that name stands there";
    case Kind::kOther:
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
  const FileFacts facts = Look(kBatchFile);
  const auto file = Open(kBatchFile, facts);
  if (!file) {
    if (facts.kind == FileFacts::Kind::kMissing) {
      report_.notes.push_back("nothing to check: " + NoBatchFileAdvice("mirvadex"));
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
  CheckDosTextFile(dos_, kBatchFile, DosText::kBatch,
                   [&](DosTextFinding found) { batch_text_.push_back(std::move(found)); });
  // What comes after a Ctrl-Z, or a line too long to read, is not run (the
  // DOS rules tell where): the line that starts AutoCAD may be among it.
  if (reader.cut_short() && !ScriptStartedBy(last)) return std::nullopt;
  report_.set = set_reader.Result();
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
  if (!last) {
    TellBatchText();
    AddNotes();
    return;
  }
  // The batch file and its set may not match until the next run puts right
  // what a killed one left.
  for (const auto& swap :
       InterruptedSwapFindings(dos_, report_.set, report_.set ? std::nullopt : ScriptStartedBy(*last)))
    Finding(swap.folder, swap.text);
  if (report_.set) {
    report_.per_drawing = true;
    report_.set_form = report_.set->form;
    CheckSet();
    AddNotes();
    return;
  }
  TellBatchText();
  const auto script_path = ScriptStartedBy(*last);
  if (!script_path) {
    Finding(kBatchFile, "its last line does not start AutoCAD (\"ACAD ACAD script\")");
    AddNotes();
    return;
  }
  CheckAutoCad(std::nullopt);
  if (const auto device = DeviceNamed(*script_path)) {
    Finding(*script_path, *device);
  } else if (CheckSpelling(*script_path)) {
    // AutoCAD is started on a script it does not find: no drawing is opened.
    CheckScript(*script_path);
  }
  AddNotes();
}

void Checker::CheckScript(std::string_view path) {
  const auto file = Open(path, Look(path));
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

void Checker::TellBatchText() {
  for (const DosTextFinding& found : batch_text_) {
    const std::string_view name = found.name;
    const std::size_t cut = name.rfind('\\');
    const bool set_entry = found.rule == DosRule::kIfExistFolder && report_.set_found &&
                           cut != std::string_view::npos &&
                           platform::EqualIgnoringCase(name.substr(0, cut), report_.set->folder) &&
                           IsSetEntry(name.substr(cut + 1));
    if (!set_entry) Finding(kBatchFile, found.text);
  }
  batch_text_.clear();
}

void Checker::ReportLongLine(std::string_view path, const DosTextReader& reader) {
  Finding(path, LineText(reader.stop_line()) + " is over " + std::to_string(DosTextReader::kLongestLine) +
                    " characters long: DOS reads no such line");
}

void Checker::CheckDrawing(const ScriptBlock& block) {
  if (taken_ == nullptr) ++report_.drawings_checked;
  // AutoCAD adds the extension to the name it is given.
  const std::string path = block.drawing + ".DWG";
  CheckSpelling(path);
  const FileFacts facts = Look(path, kVersionCodeBytes);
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

// The release notes count the drawings checked for the run; what a finished
// drawing's check finds is told on its own line.
void Checker::CheckVersion(std::string_view path, const FileFacts& facts) {
  using Verdict = DrawingVersion::Verdict;
  const DrawingVersion version = ClassifyDrawing(facts.head);
  const long counted = taken_ == nullptr ? 1 : 0;
  switch (version.verdict) {
    case Verdict::kOpens:
      break;
    case Verdict::kNeedsRelease11:
      release11_drawings_ += counted;
      break;
    case Verdict::kTooNew:
      too_new_drawings_ += counted;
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
  const FileFacts facts = Look(dir.empty() ? "." : dir);
  if (facts.kind != FileFacts::Kind::kDirectory) {
    Finding(block.backup, "the backup's directory " + dir + " is missing");
  }
}

// DOS takes ACAD.COM, then ACAD.EXE, then ACAD.BAT from the directory the
// batch file changed to, then from the PATH, which only DOS knows. The
// per-drawing batch file starts nothing without one of the first two, and
// a batch file that its earlier form starts does not return to it: the run
// would end after the first drawing.
void Checker::CheckAutoCad(std::optional<SetForm> form) {
  const std::string here = CurrentPlace(dos_);
  const auto is_file = [&](std::string_view name) {
    return Look(here + std::string(name)).kind == FileFacts::Kind::kFile;
  };
  // "C:\ACAD", as a finding names it.
  const std::string_view place = here.size() > 3 ? std::string_view(here).substr(0, here.size() - 1) : here;
  if (is_file("ACAD.COM") || is_file("ACAD.EXE")) return;
  const bool batch = is_file("ACAD.BAT");
  if (form == SetForm::kStamped) {
    Finding(place, std::string("no ACAD.COM or ACAD.EXE: C:\\DUDU starts no drawing") +
                       (batch ? " (it does not take ACAD.BAT, which would not return to it)" : ""));
  } else if (batch && form == SetForm::kEarlier) {
    Finding(here + "ACAD.BAT",
            "starts AutoCAD as a batch file, which does not return to C:\\DUDU: only the first drawing would "
            "run");
  } else if (!batch) {
    Finding(place, "no ACAD.COM, ACAD.EXE or ACAD.BAT: only DOS's PATH can start AutoCAD");
  }
}

// Which DOS release reads what, which DOS finds names outside ASCII, and,
// when a file was not found, which folder each drive used is: said once
// for every drawing it concerns.
void Checker::AddNotes() {
  if (release11_drawings_ > 0) {
    report_.notes.push_back(Counted(release11_drawings_, "drawing is", "drawings are") +
                            " AC1009 (Release 11 and 12)");
  }
  if (release11_drawings_ > 0 || too_new_drawings_ > 0) report_.notes.emplace_back(kReleaseNote);
  if (outside_ascii_names_ > 0) {
    // FAT media hold names in code page 437, as the script spells them.
    report_.notes.emplace_back("outside ASCII: for FAT media, name the drive in MIRVADEX_CP437_DRIVES");
  }
  if (!missing_seen_) return;
  // A drive whose folder is not there is told by its finding.
  for (const char drive : drives_used_) {
    if (platform::Examine(dos_, std::string(1, drive) + ":\\").kind == FileFacts::Kind::kDirectory)
      report_.drive_notes.push_back(DriveText(dos_.drives(), drive));
  }
}

PreflightReport CheckBatchRun(platform::Dos& dos, const FindingSink& sink) {
  PreflightReport report;
  Checker(dos, report, sink).Run();
  return report;
}

}  // namespace mirvadex::batch
