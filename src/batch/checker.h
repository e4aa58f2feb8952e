// The check's own workings, shared by its parts: preflight.cpp reads the
// batch file, the whole run's script and the drawings; set_check.cpp reads a
// per-drawing set and each drawing's progress, whole or a drawing at a time
// (set_reading.cpp). Not for other callers: they use CheckBatchRun
// (preflight.h) or SetReading (set_reading.h).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/dos_text_rules.h"
#include "batch/file_formats.h"
#include "batch/preflight.h"
#include "batch/text_reader.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_facts.h"

namespace mirvadex::batch {

// A set folder's names, upper case, each as the host spells it.
using SetNames = std::map<std::string, std::string>;
// The names in the set's folder from one read of it; nothing when it cannot
// be read.
std::optional<SetNames> ReadSetNames(const platform::Dos& dos, std::string_view folder);

class Checker {
 public:
  Checker(platform::Dos& dos, PreflightReport& report, const FindingSink& sink)
      : dos_(dos), report_(report), sink_(sink) {}

  void Run();

  // A reading of single drawings of the set that a whole reading (Run)
  // found in the report: the folder's `names` as read now, and the running
  // mark read again.
  void ReadAgain(SetNames names);
  // Drawing `index` of the set, after ReadAgain, judged as Run judges each
  // drawing. What it finds about a drawing still to do is not told again:
  // the whole reading told it.
  DrawingProgress JudgeAgain(std::size_t index);
  // Since when the set is marked running, as this reading found it.
  const std::optional<std::string>& running_since() const { return running_since_; }
  // The folder's names this reading went by, for the next one to compare
  // with; nothing when the folder could not be read.
  std::optional<SetNames> TakeSetNames() { return std::exchange(set_names_, std::nullopt); }

 private:
  using FileFacts = platform::FileFacts;

  // preflight.cpp
  void Finding(std::string_view path, std::string_view text);
  // What the host has at `path`; its drive counts as one the check used.
  FileFacts Look(std::string_view path, std::size_t head_bytes = 0);
  // Why DOS would not open `path` as a file, or nothing when it would.
  std::optional<std::string> WhyMissing(const FileFacts& facts, std::string_view path);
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
  // The batch file's DOS text findings, held until its set is read: a
  // directory where the set's own entry stands is told by the set.
  void TellBatchText();
  void ReportLongLine(std::string_view path, const DosTextReader& reader);
  void CheckDrawing(const ScriptBlock& block);
  // False after a finding: DOS does not find the path as it is spelled.
  bool CheckSpelling(std::string_view path);
  void CheckVersion(std::string_view path, const FileFacts& facts);
  void CheckBackupDirectory(const ScriptBlock& block, std::string_view path, const FileFacts& drawing);
  void CheckAutoCad(std::optional<SetForm> form);
  void AddNotes();

  // set_check.cpp
  void CheckSet();
  bool CheckSetFolder();
  void ReadRunningMark();
  // Where the set's entry `name` ("0001.TDO") stands, as the host spells
  // it; nothing when the folder, read once, has no such name.
  std::optional<std::string> SetEntry(std::string_view name) const;
  DrawingProgress ProgressOf(const SetDrawing& drawing);
  // The drawing's marker state, or nothing with `progress` told (no marker,
  // or a finding about what stands there).
  std::optional<Marker> FindMarker(const SetDrawing& drawing, DrawingProgress& progress);
  std::optional<ScriptBlock> ReadDrawingScript(std::string_view path, DrawingProgress& progress);
  void TellFinished(const ScriptBlock& block, std::string_view script, DrawingProgress& progress);
  std::string LikelyCause(const ScriptBlock& block);

  platform::Dos& dos_;
  PreflightReport& report_;
  const FindingSink& sink_;
  long release11_drawings_ = 0;
  long too_new_drawings_ = 0;
  long outside_ascii_names_ = 0;
  std::set<char> drives_used_;  // upper-case letters
  bool missing_seen_ = false;   // a file or directory was not where a path says
  // The set's running mark, when it stands: since when.
  std::optional<std::string> running_since_;
  std::vector<DosTextFinding> batch_text_;
  // The set folder's names: a set of thousands of drawings is read once,
  // not once a marker it lacks.
  std::optional<SetNames> set_names_;
  // Where findings go instead while a drawing's likely cause is looked for.
  std::vector<std::string>* taken_ = nullptr;
};

}  // namespace mirvadex::batch
