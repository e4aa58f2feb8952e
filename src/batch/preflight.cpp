#include "batch/preflight.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "platform/dos/dos_names.h"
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

// DOS opens the device of a reserved name whatever its extension (CON is
// the keyboard): such a script is never read from the file of that name.
std::optional<std::string> DeviceNamed(std::string_view path) {
  const std::string_view name = path.substr(path.find_last_of("\\:") + 1);
  if (!platform::dos::IsDeviceName(name)) return std::nullopt;
  return "a device name: DOS opens the device " + platform::UpperCase(name.substr(0, name.find('.'))) +
         ", not a script file";
}

bool OutsideAscii(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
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
  void CheckSpelling(std::string_view path);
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
  const auto script_path = ScriptNamedBy(*batch);
  if (!script_path) {
    Finding(kBatchFile, "its last line does not start AutoCAD on a script (\"ACAD ACAD script\")");
    return;
  }
  if (const auto device = DeviceNamed(*script_path)) {
    Finding(*script_path, *device);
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
  if (release11_drawings_ > 0) {
    const bool one = release11_drawings_ == 1;
    report_.notes.push_back(Counted(release11_drawings_, "drawing is", "drawings are") +
                            " AC1009 (Release 11 and 12): " + (one ? "it needs" : "they need") +
                            " Release 11; Release 10 reads up to AC1006");
  }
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
void Checker::CheckSpelling(std::string_view path) {
  if (!OutsideAscii(path)) return;
  const bool has_drive = path.size() >= 2 && path[1] == ':';
  if (dos_.NamesInCp437(has_drive ? path[0] : dos_.current_drive())) return;
  Finding(path,
          "a name outside ASCII: DOSBox finds no such file; DOS on FAT media reads it in code page 437 "
          "(MIRVADEX_CP437_DRIVES)");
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

std::string SummaryLine(const PreflightReport& report) {
  return Counted(report.drawings_checked, "drawing", "drawings") + " checked, " +
         (report.findings.empty()
              ? std::string("no findings")
              : Counted(static_cast<long>(report.findings.size()), "finding", "findings"));
}

}  // namespace mirvadex::batch
