// What the strictest of the DOSes users run makes of a batch file or a
// script, from the file's bytes alone: MS-DOS's COMMAND.COM runs only the
// first 127 characters of a batch line, takes a line end for CR LF only,
// stops at a Ctrl-Z, tells GOTO labels apart by their first 8 characters,
// finds IF EXIST false on a directory and writes the blank before a ">" into
// the file, where DOSBox does otherwise. Every file this program writes
// obeys all of these rules; --check tells a user which of them a
// hand-edited file breaks, each at its line.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace mirvadex::batch {

enum class DosText {
  kBatch,   // run by the command interpreter: every rule
  kScript,  // read by AutoCAD as DOS text: its line ends and Ctrl-Z
};

enum class DosRule {
  kLineEnd,        // a line end other than CR LF: an LF alone, or a CR alone inside a line
  kLongLine,       // a batch line past the 127 characters that DOS runs
  kCtrlZ,          // a Ctrl-Z with text after it, which DOS never reads
  kSameLabel,      // a label the same as an earlier one in its first 8 characters
  kIfExistFolder,  // IF EXIST on a directory's name, without \NUL
  // The rules below change nothing that runs; only the strictest reading
  // holds them.
  kEndMark,                // a Ctrl-Z as the file's end-of-file mark
  kNoLastLineEnd,          // a last line without its CR LF
  kBlankBeforeRedirection  // "ECHO x >f": MS-DOS writes the blank into f
};

enum class DosRules {
  kWhatDosRuns,  // what changes what a real COMMAND.COM (or AutoCAD) does
  kStrictest,    // every rule: what this program's own files obey
};

struct DosTextFinding {
  int line = 0;  // from 1, as an editor counts lines: each LF ends one
  DosRule rule = DosRule::kLineEnd;
  std::string text;  // "line 5: DOS runs only its first 127 characters: ..."
  std::string name;  // kIfExistFolder: the name tested, as the command interpreter passes it on
};

// Whether a name, as the command interpreter passes it on, is a directory.
using IsDirectory = std::function<bool(std::string_view name)>;
using DosTextSink = std::function<void(DosTextFinding)>;

// The rules over a file given in parts, in order, so that a file of any
// size costs the same memory. Findings go to the sink as they are found,
// each rule's in the order of its lines. Without `is_directory`, IF EXIST
// is not looked at.
class DosTextRules {
 public:
  DosTextRules(DosText kind, DosRules rules, IsDirectory is_directory, DosTextSink sink);

  // The next bytes of the file.
  void Feed(std::string_view bytes);
  // The file's physical end.
  void Finish();
  // Whether the rest of the file can add no finding (DOS reads nothing of it).
  bool done() const { return phase_ == Phase::kDone; }

 private:
  enum class Phase { kText, kAfterCtrlZ, kDone };
  struct Label {
    int line = 0;
    std::string name;
  };

  void Append(std::string_view text);
  void StrayCarriageReturn();
  void EndLine(bool crlf);
  void EndText();
  void CloseLfRun(int last_line);
  void LookPastCtrlZ(std::string_view bytes);
  void EndMark();
  void CheckBatchLine();
  void CheckLength();
  void CheckLabel(std::string_view label);
  void CheckIfExist(std::string_view line);
  void CheckRedirection(std::string_view line);
  void Report(int line, DosRule rule, std::string text, std::string name = {});

  DosText kind_;
  DosRules rules_;
  IsDirectory is_directory_;
  DosTextSink sink_;
  Phase phase_ = Phase::kText;
  int line_ = 1;             // the line being read
  std::string text_;         // a batch line's first characters, as many as the rules look at
  std::size_t length_ = 0;   // the line's length so far, its line end not counted
  bool pending_cr_ = false;  // the last byte was a CR
  bool stray_cr_told_ = false;
  bool crlf_seen_ = false;
  int lf_run_ = 0;  // the first of the lines that end in LF alone, one after another; 0 for none
  int ctrl_z_line_ = 0;
  std::size_t looked_past_ctrl_z_ = 0;   // as DosTextReader looks
  std::map<std::string, Label> labels_;  // by their first 8 characters, upper case
};

// The findings of a whole file's bytes.
std::vector<DosTextFinding> DosTextFindings(std::string_view bytes, DosText kind, DosRules rules,
                                            const IsDirectory& is_directory = nullptr);

// What DOS makes of the file at `path`: the findings of kWhatDosRuns, IF
// EXIST looked at from the current directory of `dos`. A file that cannot be
// opened or read gives none: its reader tells that.
void CheckDosTextFile(platform::Dos& dos, std::string_view path, DosText kind, const DosTextSink& sink);

}  // namespace mirvadex::batch
