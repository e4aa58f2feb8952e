// The check's reading of a per-drawing set: its folder and stamp, the
// running mark, and each drawing's progress from its marker and its file.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/checker.h"
#include "batch/file_formats.h"
#include "batch/set_swap.h"
#include "platform/dos/file_facts.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using State = DrawingProgress::State;

std::string Joined(std::string_view folder, std::string_view name) {
  return std::string(folder) + "\\" + std::string(name);
}

// How the marker found calls a drawing that was started.
std::string_view MarkedAs(Marker marker) {
  switch (marker) {
    case Marker::kToDo:
      return "marked to do";
    case Marker::kRunning:
      return "marked started";
    case Marker::kStopped:
      return "marked stopped part-way";
    case Marker::kDone:
      break;
  }
  return "marked done";
}

// What stands at `path` in a marker's place, and what DOS makes of it:
// DOSBox 0.74 and Staging find a directory with IF EXIST, and DOSBox's REN
// renames it; MS-DOS and DOSBox-X do not find it.
std::string NotAMarker(std::string_view path, EntryLook look, Marker marker, SetForm form) {
  const std::string at(path);
  switch (look) {
    case EntryLook::kDirectory:
      if (form == SetForm::kEarlier) {
        return at +
               " is a directory, not a marker: DOSBox 0.74 and Staging take it for one and skip the "
               "drawing, MS-DOS and DOSBox-X start it";
      }
      if (marker == Marker::kToDo) {
        return at +
               " is a directory, not a marker: DOSBox 0.74 and Staging take it for one and start the "
               "drawing, MS-DOS and DOSBox-X skip it";
      }
      return at + " is a directory, not a marker: C:\\DUDU skips the drawing on every DOS";
    case EntryLook::kLink:
      return at + " is a link, not a marker: DOS takes it for the file it leads to; mirvadex leaves it alone";
    case EntryLook::kNotPlain:
      return at +
             " is not a plain file (a device, a fifo, or one the host does not let be read): mirvadex "
             "leaves it alone";
    case EntryLook::kOtherBytes:
      return at + " holds other bytes than a marker: DOS takes it for one, mirvadex leaves it alone";
    case EntryLook::kOurs:
    case EntryLook::kNone:
      break;
  }
  return at;
}

}  // namespace

std::optional<SetNames> ReadSetNames(const platform::Dos& dos, std::string_view folder) {
  const auto names = platform::NamesIn(dos, folder);
  if (!names) return std::nullopt;
  SetNames set;
  for (const std::string& name : *names) set.emplace(platform::UpperCase(name), name);
  return set;
}

void Checker::CheckSet() {
  report_.set_found = CheckSetFolder();
  TellBatchText();
  if (!report_.set_found) return;
  set_names_ = ReadSetNames(dos_, report_.set->folder);
  CheckAutoCad(report_.set->form);
  ReadRunningMark();
  for (const SetDrawing& drawing : report_.set->drawings) {
    report_.progress.push_back(ProgressOf(drawing));
    if (report_.progress.back().state == State::kFinding) ++report_.finding_count;
  }
}

// The batch file stops at once without its stamp (or, in the earlier form,
// its first script): one finding says it all, rather than one for every
// drawing. A stamp that mirvadex did not write lets DOS run the set, but
// the folder may be anyone's: nothing in it is told or changed. Whether the
// set can be read at all.
bool Checker::CheckSetFolder() {
  const SetReference& set = *report_.set;
  if (set.form == SetForm::kEarlier && set.drawings.empty()) return true;
  const std::string first =
      set.form == SetForm::kStamped ? Joined(set.folder, StampName(set.id)) : set.drawings.front().script;
  const FileFacts facts = Look(first);
  const EntryLook look = set.form == SetForm::kStamped
                             ? LookAt(dos_, first, StampText(set.id))
                             : (facts.kind == FileFacts::Kind::kFile ? EntryLook::kOurs : EntryLook::kNone);
  if (look == EntryLook::kOurs) return true;
  if (look == EntryLook::kNone || set.form == SetForm::kEarlier) {
    Finding(first, WhyMissing(facts, first).value_or("missing") +
                       ": C:\\DUDU stops before the first drawing; run mirvadex --per-drawing again");
  } else {
    Finding(first,
            "not the stamp mirvadex wrote: DOS takes it for one, yet the folder may not be this set; run "
            "mirvadex --per-drawing again");
  }
  return false;
}

std::optional<std::string> Checker::SetEntry(std::string_view name) const {
  if (!set_names_) return Joined(report_.set->folder, name);
  const auto it = set_names_->find(platform::UpperCase(name));
  if (it == set_names_->end()) return std::nullopt;
  return Joined(report_.set->folder, it->second);
}

void Checker::ReadAgain(SetNames names) {
  set_names_ = std::move(names);
  ReadRunningMark();
}

DrawingProgress Checker::JudgeAgain(std::size_t index) {
  std::vector<std::string> told_before;
  std::vector<std::string>* const outer = std::exchange(taken_, &told_before);
  DrawingProgress progress = ProgressOf(report_.set->drawings.at(index));
  taken_ = outer;
  return progress;
}

// DOS marks the set running at its start and removes the mark at its end:
// a mark that stands means DOS is running the set, or was stopped then.
void Checker::ReadRunningMark() {
  if (const auto running = SetBeingRun(dos_, report_.set))
    running_since_ = platform::LocalTimeText(running->since);
}

// A drawing is finished once the batch file has marked it done, and saved
// when its file changed after its script was written: every end form writes
// the drawing, so a session that ended without writing it did not save it.
// A drawing that was started is told only when its file is found.
DrawingProgress Checker::ProgressOf(const SetDrawing& set_drawing) {
  DrawingProgress progress{State::kNotStarted, set_drawing.script, {}, {}, {}};
  const std::string script =
      SetEntry(set_drawing.number + std::string(kDrawingScriptExtension)).value_or(set_drawing.script);
  const auto block = ReadDrawingScript(script, progress);
  if (!block) return progress;
  progress.drawing = block->drawing + ".DWG";
  const auto marker = FindMarker(set_drawing, progress);
  if (!marker) return progress;
  if (*marker == Marker::kToDo) {
    CheckDrawing(*block);
    return progress;
  }
  if (auto why = WhyMissing(Look(progress.drawing), progress.drawing)) {
    progress.state = State::kFinding;
    progress.cause = std::string(MarkedAs(*marker)) + ", but not found (" + *why + ")";
  } else if (*marker == Marker::kRunning && running_since_) {
    progress.state = State::kRunning;
    progress.since = *running_since_;
  } else if (*marker != Marker::kDone) {
    progress.state = State::kStopped;
  } else {
    TellFinished(*block, script, progress);
  }
  return progress;
}

void Checker::TellFinished(const ScriptBlock& block, std::string_view script, DrawingProgress& progress) {
  const FileFacts written = Look(script);
  const FileFacts drawing = Look(progress.drawing);
  if (drawing.modified > written.modified) {
    progress.state = State::kSaved;
  } else {
    progress.state = State::kNotSaved;
    progress.cause = LikelyCause(block);
  }
}

// A drawing has one marker, which DOS renames from state to state, and
// which only counts when it is what mirvadex wrote (in the earlier form,
// what the batch file's ECHO wrote, and only "done" is marked).
std::optional<Marker> Checker::FindMarker(const SetDrawing& drawing, DrawingProgress& progress) {
  const SetForm form = report_.set->form;
  const std::string_view bytes = form == SetForm::kEarlier ? kEarlierDoneText : kMarkerText;
  std::vector<std::pair<Marker, EntryLook>> found;
  for (const Marker marker : kMarkers) {
    if (form == SetForm::kEarlier && marker != Marker::kDone) continue;
    const auto path = SetEntry(drawing.number + std::string(ExtensionOf(marker)));
    if (!path) continue;
    const EntryLook look = LookAt(dos_, *path, bytes);
    if (look != EntryLook::kNone) found.emplace_back(marker, look);
  }
  const Marker first = form == SetForm::kEarlier ? Marker::kDone : Marker::kToDo;
  progress.marker = drawing.marker_base + std::string(ExtensionOf(found.empty() ? first : found[0].first));
  if (found.empty()) {
    if (form == SetForm::kEarlier) return Marker::kToDo;
    progress.state = State::kNoMarker;
    return std::nullopt;
  }
  if (found.size() > 1) {
    std::string names;
    for (const auto& [marker, look] : found)
      names += (names.empty() ? "" : ", ") + drawing.number + std::string(ExtensionOf(marker));
    progress.state = State::kFinding;
    progress.cause = "more than one marker in " + report_.set->folder + " (" + names +
                     "): its state cannot be told; remove all but one";
    return std::nullopt;
  }
  if (found[0].second == EntryLook::kOurs) return found[0].first;
  progress.state = State::kFinding;
  progress.cause = NotAMarker(progress.marker, found[0].second, found[0].first, form);
  return std::nullopt;
}

// The one block of a drawing's script, or nothing with the finding about it
// as the drawing's progress.
std::optional<ScriptBlock> Checker::ReadDrawingScript(std::string_view path, DrawingProgress& progress) {
  const auto fail = [&](std::string cause) -> std::optional<ScriptBlock> {
    progress.state = State::kFinding;
    progress.cause = std::move(cause);
    return std::nullopt;
  };
  const FileFacts facts = Look(path);
  if (auto why = WhyMissing(facts, path)) return fail(*why);
  std::vector<ScriptBlock> blocks;
  ParsedScript parsed;
  try {
    const auto file = dos_.OpenForReading(path);
    DosTextReader reader(*file);
    parsed = ParseScript([&] { return reader.Next(); },
                         [&](const ScriptBlock& block) { blocks.push_back(block); });
  } catch (const platform::RunTimeError& error) {
    return fail("cannot be read: " + std::string(platform::ErrorText(error.number())));
  }
  if (parsed.bad_line || blocks.size() != 1)
    return fail("should hold one drawing's block and the closing line \"0\"");
  return std::move(blocks.front());
}

// What the check before the run finds about the drawing, as one text.
std::string Checker::LikelyCause(const ScriptBlock& block) {
  std::vector<std::string> found;
  std::vector<std::string>* const outer = std::exchange(taken_, &found);
  CheckDrawing(block);
  taken_ = outer;
  std::string cause;
  for (const auto& text : found) cause += (cause.empty() ? "" : "; ") + text;
  return cause;
}

}  // namespace mirvadex::batch
