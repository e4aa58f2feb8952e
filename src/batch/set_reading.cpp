#include "batch/set_reading.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "platform/dos/file_facts.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

// The batch file's time, which every run that replaces it changes.
std::filesystem::file_time_type BatchWritten(const platform::Dos& dos) {
  return platform::Examine(dos, kBatchFile).modified;
}

void KeepEachOnce(std::vector<std::size_t>& drawings) {
  std::ranges::sort(drawings);
  // std::unique, not the ranges form: clang with GCC 12's library (the fuzz
  // build) cannot take the subrange that std::ranges::unique returns.
  drawings.erase(std::unique(drawings.begin(), drawings.end()), drawings.end());
}

}  // namespace

SetReading::SetReading(platform::Dos& dos) : dos_(dos) { ReadWhole(); }

SetChanges SetReading::ReadWhole() {
  // Taken before the reading: a batch file written during it is one
  // written since.
  batch_written_ = BatchWritten(dos_);
  report_ = {};
  const FindingSink kept;  // the findings stay in the report, as CheckBatchRun keeps them
  Checker checker(dos_, report_, kept);
  checker.Run();
  names_ = checker.TakeSetNames();
  running_since_ = checker.running_since();
  numbers_.clear();
  if (report_.set) {
    for (std::size_t i = 0; i < report_.set->drawings.size(); ++i)
      numbers_.emplace(report_.set->drawings[i].number, i);
  }
  return {true, {}};
}

bool SetReading::Followable() const {
  return report_.set_found && report_.set->form == SetForm::kStamped && names_.has_value();
}

SetChanges SetReading::ReadChanged() {
  SetChanges changes = ReadChangedOnce();
  if (changes.whole) return changes;
  // DOS may rename a marker between the folder's read and its drawing's
  // judgement, which then finds no marker: the folder read again has the
  // new name.
  const bool none_found = std::ranges::any_of(changes.drawings, [&](std::size_t i) {
    return report_.progress[i].state == DrawingProgress::State::kNoMarker;
  });
  if (!none_found) return changes;
  SetChanges again = ReadChangedOnce();
  if (again.whole) return again;
  changes.drawings.insert(changes.drawings.end(), again.drawings.begin(), again.drawings.end());
  KeepEachOnce(changes.drawings);
  return changes;
}

SetChanges SetReading::ReadChangedOnce() {
  if (!Followable() || BatchWritten(dos_) != batch_written_) return ReadWhole();
  auto now = ReadSetNames(dos_, report_.set->folder);
  // Another run's set stands there now (each set has a stamp of its own).
  if (!now || !now->contains(platform::UpperCase(StampName(report_.set->id)))) return ReadWhole();
  SetChanges changes{false, ChangedDrawings(*now)};
  const FindingSink kept;
  Checker checker(dos_, report_, kept);
  checker.ReadAgain(std::move(*now));
  // A drawing marked started is running or stopped by the mark: when the
  // mark changed, each such drawing may have, though its marker stayed.
  if (checker.running_since() != running_since_) {
    for (std::size_t i = 0; i < report_.progress.size(); ++i) {
      if (report_.progress[i].marker.ends_with(ExtensionOf(Marker::kRunning))) changes.drawings.push_back(i);
    }
    KeepEachOnce(changes.drawings);
  }
  for (const std::size_t i : changes.drawings) report_.progress[i] = checker.JudgeAgain(i);
  names_ = checker.TakeSetNames();
  running_since_ = checker.running_since();
  return changes;
}

std::vector<std::size_t> SetReading::ChangedDrawings(const SetNames& now) const {
  // Both in the order of their upper-case names: a name in only one, or
  // spelt otherwise in the other, is in the difference.
  std::vector<std::pair<std::string, std::string>> differ;
  std::ranges::set_symmetric_difference(*names_, now, std::back_inserter(differ));
  std::vector<std::size_t> drawings;
  for (const auto& [name, spelt] : differ) {
    // "0001.TDO": drawing 0001's marker; a name of no drawing's is none of
    // the set's progress.
    const auto at = numbers_.find(name.substr(0, name.find('.')));
    if (at != numbers_.end()) drawings.push_back(at->second);
  }
  KeepEachOnce(drawings);
  return drawings;
}

}  // namespace mirvadex::batch
