// A per-drawing set followed through its night, for --watch: read whole as
// --check reads it (CheckBatchRun), then again a drawing at a time. A
// reading of single drawings reads the set's folder once for its names and
// judges only the drawings whose entries there came, went or were renamed
// since the reading before (and the drawings marked started when the
// running mark came, went or was written again), each by the same judgement
// as the whole reading: the check's states are the one truth of a drawing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/checker.h"
#include "batch/preflight.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

struct SetChanges {
  // The set was read whole: every drawing's progress may have changed, and
  // the report is the check's.
  bool whole = false;
  // Otherwise the drawings judged again, as indices into the progress, in
  // order.
  std::vector<std::size_t> drawings;
};

class SetReading {
 public:
  // Reads C:\DUDU.BAT and its set whole.
  explicit SetReading(platform::Dos& dos);

  // The last whole reading's report, its `progress` kept up by each
  // reading since. Its findings, notes and counts stay the whole reading's:
  // what changed besides a drawing's state is told by the next whole
  // reading.
  const PreflightReport& report() const { return report_; }

  SetChanges ReadWhole();
  // A reading of the drawings whose entries changed. It reads whole
  // instead when there is no stamped set to follow, the batch file was
  // written since, or the folder cannot be read or no longer holds the
  // set's stamp. A change only to a drawing's own file, or to what stands
  // under a marker's name that stays, is seen by the next whole reading.
  SetChanges ReadChanged();

 private:
  SetChanges ReadChangedOnce();
  // Whether the folder's entries, read whole last time, can be followed.
  bool Followable() const;
  // The drawings with an entry in one of `now` and names_ but not in the
  // other, or spelt otherwise there, in order.
  std::vector<std::size_t> ChangedDrawings(const SetNames& now) const;

  platform::Dos& dos_;
  PreflightReport report_;
  // The batch file's time when the set was read whole.
  std::filesystem::file_time_type batch_written_{};
  // The folder's names and the running mark, as the last reading found them.
  std::optional<SetNames> names_;
  std::optional<std::string> running_since_;
  // A drawing's index by its number ("0001").
  std::map<std::string, std::size_t> numbers_;
};

}  // namespace mirvadex::batch
