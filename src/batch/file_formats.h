// Every line the run writes, and how it is read back: the script's blocks,
// the whole run's batch file, the per-drawing batch file, its markers and
// its stamp. Each writer sits beside its reader, and the readers take what
// the writers write and nothing else, so a file this program wrote is always
// read as written and a file it did not write is never taken for one.
// Implemented in file_formats.cpp (batch files and the set's entries) and
// script_format.cpp (the script).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/variables.h"

namespace mirvadex::batch {

// ---------------------------------------------------------------------------
// Text files in general.

// The lines of a text file, without their line ends (CR LF, or a lone LF).
std::vector<std::string_view> SplitLines(std::string_view text);

// ---------------------------------------------------------------------------
// The command interpreter's words.

// The characters at which the command interpreter splits a line into words.
bool IsWordSeparator(char c);
// A batch line's words, in order.
std::vector<std::string_view> BatchWords(std::string_view line);
// The batch interpreter expands %NAME% in a batch line; doubled, a percent
// sign stands for itself, so the line names the file that was written.
std::string BatchLiteral(std::string_view text);
// A word as the command interpreter passes it on (%% is one %); nothing for
// a word with a single %, which it would expand into something else.
std::optional<std::string> BatchWordText(std::string_view word);

// DOS 3.3 reads at most this many characters of a batch file's line.
inline constexpr std::size_t kLongestBatchLine = 127;

// A batch file's text, built line by line, each ended by CR LF. 64 (bad file
// name) for a line longer than DOS reads: the name that made it so long is
// refused rather than cut short at run time.
class BatchText {
 public:
  void Line(std::string_view line);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// ---------------------------------------------------------------------------
// The script: one block a drawing, then the closing line.

inline constexpr std::string_view kClosingLine = "0";

// One drawing's block, appended to `block`: the only place a block is made,
// for the whole run's script and a drawing's own script alike.
void AppendBlock(std::string& block, const Variables& v, const std::string& name);
// A drawing's own script: its block and the closing line.
std::string DrawingScript(const Variables& v, const std::string& name);

struct ScriptBlock {
  int line = 0;         // the block's first line, from 1
  std::string drawing;  // line 2: DrawingDir + name, as AutoCAD is told it
  EndForm end = EndForm::kEnd;
  std::string backup;  // the backup path of No BAK and Clean
};

struct ParsedScript {
  std::vector<ScriptBlock> blocks;
  // The first line (from 1) that is not where the script's format puts it,
  // with what was expected; nothing when the whole script is well formed.
  std::optional<int> bad_line;
  std::string expected;
};

// Gives a script's lines one at a time; nothing after the last.
using NextLine = std::function<std::optional<std::string_view>()>;
using BlockSink = std::function<void(ScriptBlock)>;

// The blocks of a script as AppendBlock lays them out, closing line
// included, each handed to `on_block` once it is whole (`blocks` stays
// empty). Holds one block's lines at a time and reads no further than the
// first line out of place.
ParsedScript ParseScript(const NextLine& next, const BlockSink& on_block);
// The same over a whole text, the blocks kept.
ParsedScript ParseScript(std::string_view text);

// ---------------------------------------------------------------------------
// The whole run's batch file: five lines, the last of which starts AutoCAD
// on the script.

// The lines every batch file opens with.
inline constexpr std::array<std::string_view, 3> kBatchHeader = {"echo off", "cls",
                                                                 "echo Mirvadex in Progress, Standby..."};
// The whole run's change to AutoCAD's directory, kept as it always was.
inline constexpr std::string_view kWholeRunChangeDirectory = "CD\\ACAD";

// "ACAD ACAD " + the script, as the command interpreter is to pass it on.
std::string StartLine(std::string_view script_path);
// The whole batch file. 64 when the start line is longer than DOS reads.
std::string WholeRunBatch(std::string_view script_path);
// The script a start line ("ACAD ACAD script", exactly three words) starts
// AutoCAD on; nothing for any other line.
std::optional<std::string> ScriptStartedBy(std::string_view line);
// The script a batch file's last line that is not blank starts AutoCAD on.
std::optional<std::string> ScriptNamedBy(std::string_view batch_text);

// ---------------------------------------------------------------------------
// The per-drawing set: a folder of one script and one marker a drawing, a
// stamp, and a batch file that starts AutoCAD once a drawing.

inline constexpr std::string_view kDrawingScriptExtension = ".SCR";

// The folder of the drawings' scripts: the script's path without its
// extension ("C:\ACAD\LAYERS.SCR" -> "C:\ACAD\LAYERS"). 64 for a script
// name without one, whose folder would take the script's own name.
std::string SetFolderOf(std::string_view script_path);
// The number of the `index`-th drawing (from 0) as its files are named:
// "0001", more digits when `count` needs them.
std::string DrawingNumber(std::size_t index, std::size_t count);

// A drawing's marker: one file, renamed by DOS from state to state, whose
// bytes stay those mirvadex wrote.
enum class Marker {
  kToDo,     // .TDO: still to do
  kRunning,  // .RUN: AutoCAD was started on it and has not returned
  kStopped,  // .STP: a later start of the batch file found it still running
  kDone,     // .DON: AutoCAD returned
};
inline constexpr std::array<Marker, 4> kMarkers = {Marker::kToDo, Marker::kRunning, Marker::kStopped,
                                                   Marker::kDone};
std::string_view ExtensionOf(Marker marker);
// The marker state of an extension (".tdo" too); nothing for another.
std::optional<Marker> MarkerOfExtension(std::string_view extension);
// The name, in its folder, of the same drawing's marker in state `to`
// ("C:\ACAD\LAYERS\0001.DON" -> "0001.TDO"), as REN is given it.
std::string MarkerName(std::string_view marker_path, Marker to);
// What every marker holds.
inline constexpr std::string_view kMarkerText = "mirvadex marker\r\n";
// The earlier form's marker, made by the batch file's "ECHO done>".
inline constexpr std::string_view kEarlierDoneText = "done\r\n";

// The stamp, "<ID>.SET": marks a folder as a set this program made, and which.
inline constexpr std::string_view kStampExtension = ".SET";
// An ID from a random number: a letter, then seven letters or digits.
std::string SetIdFrom(std::uint64_t random);
bool IsSetId(std::string_view id);
std::string StampName(std::string_view id);
// The stamp's bytes: a fixed signature line, then the ID.
std::string StampText(std::string_view id);
// Whether a file of this name and these bytes is a stamp.
bool IsStamp(std::string_view name, std::string_view bytes);

// The mark that the set is being run, and what it holds.
inline constexpr std::string_view kRunningMark = "RUNNING.NOW";
inline constexpr std::string_view kRunningText = "running\r\n";

// Whether a folder entry is one that a set holds: a drawing's script or its
// marker, the stamp, the running mark. A folder of other files is never
// replaced.
bool IsSetEntry(std::string_view name);

// The batch file of the set with this ID, for `count` drawings whose scripts
// are in `folder`. 64 when a line would be longer than DOS reads.
std::string PerDrawingBatch(std::string_view folder, std::string_view id, std::size_t count);

// What a per-drawing batch file says of its set, read back.
enum class SetForm {
  kEarlier,  // IF NOT EXIST marker ACAD ACAD script, then ECHO done>marker
  kStamped,  // the stamp, then four lines a drawing that rename its marker
};
struct SetDrawing {
  std::string number;       // "0001"
  std::string script;       // "C:\ACAD\LAYERS\0001.SCR"
  std::string marker_base;  // "C:\ACAD\LAYERS\0001": the marker without its extension
};
struct SetReference {
  SetForm form = SetForm::kStamped;
  std::string folder;  // "C:\ACAD\LAYERS", as the batch file spells it
  std::string id;      // the stamp's ID; empty in the earlier form
  std::vector<SetDrawing> drawings;
};

// Reads a batch file line by line, and tells the set it runs: a drawing
// counts only where all of its lines stand as PerDrawingBatch (or the
// earlier form) writes them, in the set's folder.
class SetBatchReader {
 public:
  void Read(std::string_view line);
  // The set, or nothing when the batch file runs none.
  std::optional<SetReference> Result() const;

 private:
  void ReadStamp(const std::vector<std::string_view>& words);
  void ReadEarlier(std::string_view line);
  void ReadStamped();
  void Add(SetForm form, std::string folder, std::string number);

  std::array<std::string, 4> last_;  // the lines before, the newest last
  std::optional<SetReference> stamped_;
  std::optional<SetReference> earlier_;
  bool two_stamps_ = false;
};
std::optional<SetReference> ReadSetBatch(std::string_view text);

}  // namespace mirvadex::batch
