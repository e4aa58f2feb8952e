#include "batch/redo_unsaved.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/check_report.h"
#include "batch/file_formats.h"
#include "platform/dos/file_facts.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using State = DrawingProgress::State;

// "C:\ACAD\LAYERS\0001.DON" -> "C:\ACAD\LAYERS", "0001.DON".
std::string_view FolderOf(std::string_view path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
}
std::string_view NameOf(std::string_view path) { return path.substr(path.rfind('\\') + 1); }  // npos + 1 is 0

// The markers a drawing in `state` can have, as the check tells them.
std::vector<Marker> MarkersOf(State state) {
  if (state == State::kNotSaved) return {Marker::kDone};
  if (state == State::kStopped) return {Marker::kStopped, Marker::kRunning};
  return {};
}

std::string_view WhatStands(EntryLook look) {
  switch (look) {
    case EntryLook::kNone:
      return "gone since it was looked at";
    case EntryLook::kDirectory:
      return "a directory, not a marker";
    case EntryLook::kLink:
      return "a link, not a marker";
    case EntryLook::kNotPlain:
      return "not a plain file";
    case EntryLook::kOtherBytes:
      return "other bytes than a marker";
    case EntryLook::kOurs:
      break;
  }
  return "a marker";
}

class Redo {
 public:
  Redo(platform::Dos& dos, const PreflightReport& report, RedoOutcome& outcome)
      : dos_(dos), report_(report), outcome_(outcome) {}

  void Run();

 private:
  void Change(std::size_t index, RedoAction action);
  void Leave(const DrawingProgress& drawing, RedoAction action);
  void Summarize();

  platform::Dos& dos_;
  const PreflightReport& report_;
  RedoOutcome& outcome_;
  long changed_ = 0;
  long failed_ = 0;    // markers that should have changed and stay
  long not_told_ = 0;  // drawings whose state could not be told
  long running_ = 0;   // drawings DOS may be running
  std::string since_;  // since when the set is marked running
};

void Redo::Run() {
  for (std::size_t i = 0; i < report_.progress.size(); ++i) {
    const RedoAction action = RedoActionOf(report_.progress[i].state, report_.set_form);
    if (action == RedoAction::kSetBack || action == RedoAction::kRemove) {
      Change(i, action);
    } else {
      Leave(report_.progress[i], action);
    }
  }
  for (const auto& note : report_.drive_notes) outcome_.out.push_back("note: " + note);
  Summarize();
}

void Redo::Change(std::size_t index, RedoAction action) {
  const DrawingProgress& drawing = report_.progress[index];
  if (const auto why = NotOwnMarker(dos_, report_, index)) {
    ++failed_;
    outcome_.out.push_back(drawing.marker + ": left alone: " + *why);
    return;
  }
  try {
    if (action == RedoAction::kRemove) {
      dos_.DeleteFile(drawing.marker);
    } else {
      dos_.RenameFile(drawing.marker, MarkerName(drawing.marker, Marker::kToDo));
    }
  } catch (const platform::RunTimeError& error) {
    ++failed_;
    outcome_.out.push_back(drawing.marker + ": cannot be " +
                           (action == RedoAction::kRemove ? "removed: " : "renamed: ") +
                           std::string(platform::ErrorText(error.number())));
    return;
  }
  ++changed_;
  outcome_.out.push_back("run again: " + drawing.drawing);
}

void Redo::Leave(const DrawingProgress& drawing, RedoAction action) {
  if (action == RedoAction::kLeaveFinding) {
    ++not_told_;
    outcome_.out.push_back("left alone: " + ProgressLine(drawing));
  } else if (action == RedoAction::kLeaveRunning) {
    ++running_;
    since_ = drawing.since;
    outcome_.out.push_back("left alone: " + drawing.drawing + ": started, AutoCAD has not returned yet");
  }
}

void Redo::Summarize() {
  if (changed_ > 0) {
    outcome_.out.push_back(Counted(changed_, "marker", "markers") +
                           (report_.set_form == SetForm::kEarlier ? " removed" : " set back to do") +
                           ": C:\\DUDU in DOS starts " + (changed_ == 1 ? "that drawing" : "those drawings") +
                           " again");
  }
  if (failed_ > 0) {
    outcome_.out.push_back(Counted(failed_, "marker", "markers") + " not changed: C:\\DUDU does not start " +
                           (failed_ == 1 ? "that drawing" : "those drawings") + " again");
  }
  if (not_told_ > 0) {
    outcome_.out.push_back(Counted(not_told_, "drawing", "drawings") +
                           (not_told_ == 1 ? " left as it is: how far C:\\DUDU got with it"
                                           : " left as they are: how far C:\\DUDU got with them") +
                           " cannot be told (see above)");
  }
  if (running_ > 0) {
    const std::string_view it = running_ == 1 ? "it" : "them";
    outcome_.out.push_back(
        Counted(running_, "drawing", "drawings") + " left to DOS, which marked the set running at " + since_ +
        ": after a reset, C:\\DUDU marks " + std::string(it) +
        " stopped at its next start, and --redo-unsaved then takes " + std::string(it) + " in");
  }
  if (changed_ == 0 && failed_ == 0 && not_told_ == 0) {
    outcome_.out.emplace_back("no drawing finished without being saved: nothing to run again");
  }
  outcome_.status = failed_ > 0 || not_told_ > 0 ? 1 : 0;
}

// Without a set to change, nothing changes: say why, and what to do.
void NoSet(const platform::Dos& dos, const PreflightReport& report, RedoOutcome& outcome) {
  outcome.status = 1;
  outcome.out = report.findings;
  if (report.per_drawing) {
    outcome.errors.push_back(
        "mirvadex: no marker changed: the set C:\\DUDU.BAT names cannot be read (see above)");
    return;
  }
  using Kind = platform::FileFacts::Kind;
  const Kind kind = platform::Examine(dos, kBatchFile).kind;
  if (kind == Kind::kMissing || kind == Kind::kNoDirectory || kind == Kind::kNoDrive) {
    outcome.out.clear();
    outcome.errors.push_back("mirvadex: there is no C:\\DUDU.BAT: " +
                             NoBatchFileAdvice("mirvadex --per-drawing"));
    for (const auto& note : report.drive_notes) outcome.errors.push_back("mirvadex: note: " + note);
    return;
  }
  outcome.errors.emplace_back("mirvadex: C:\\DUDU.BAT is not a per-drawing run (see mirvadex --per-drawing)");
}

}  // namespace

RedoAction RedoActionOf(State state, SetForm form) {
  switch (state) {
    case State::kNotSaved:
      return form == SetForm::kEarlier ? RedoAction::kRemove : RedoAction::kSetBack;
    case State::kStopped:
      // The earlier form has no marker of a start.
      return form == SetForm::kEarlier ? RedoAction::kLeave : RedoAction::kSetBack;
    case State::kRunning:
      return RedoAction::kLeaveRunning;
    case State::kFinding:
      return RedoAction::kLeaveFinding;
    case State::kNotStarted:
    case State::kSaved:
    case State::kNoMarker:
      break;
  }
  return RedoAction::kLeave;
}

std::optional<std::string> NotOwnMarker(const platform::Dos& dos, const PreflightReport& report,
                                        std::size_t index) {
  if (!report.set || !report.set_found || index >= report.set->drawings.size() ||
      report.progress.size() != report.set->drawings.size()) {
    return "no set of C:\\DUDU.BAT was found";
  }
  const SetReference& set = *report.set;
  const DrawingProgress& drawing = report.progress[index];
  if (!platform::EqualIgnoringCase(FolderOf(drawing.marker), set.folder)) {
    return "not in the set's folder " + set.folder;
  }
  const std::vector<Marker> markers = MarkersOf(drawing.state);
  const bool named = std::ranges::any_of(markers, [&](Marker marker) {
    return platform::EqualIgnoringCase(NameOf(drawing.marker),
                                       set.drawings[index].number + std::string(ExtensionOf(marker)));
  });
  if (!named) return "not the marker of drawing " + set.drawings[index].number;
  const EntryLook look =
      LookAt(dos, drawing.marker, set.form == SetForm::kEarlier ? kEarlierDoneText : kMarkerText);
  if (look != EntryLook::kOurs) return std::string(WhatStands(look));
  return std::nullopt;
}

RedoOutcome RedoUnsaved(platform::Dos& dos, const PreflightReport& report) {
  RedoOutcome outcome;
  if (!report.per_drawing || !report.set_found) {
    NoSet(dos, report, outcome);
    return outcome;
  }
  Redo(dos, report, outcome).Run();
  return outcome;
}

}  // namespace mirvadex::batch
