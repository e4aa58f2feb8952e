// The night as the markers on the DOS drive show it, read through the
// check's reading of C:\DUDU.BAT and its set (batch::SetReading): the same
// state --check reports. Twice a second it looks only at the few entries
// whose change means progress (the running mark, the running drawing's
// marker, the next drawing's), by their host files. Once one of them has
// gone, the set's folder is read for its names and only the drawings whose
// entries changed are judged again; the whole set is read at the start and
// whenever the caller asks (once DOS is gone: before a restart, at the end).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/preflight.h"
#include "batch/set_reading.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "watch/progress.h"

namespace mirvadex::watch {

// The watch's view of one drawing, from the check's: the one place that
// turns the check's states into the watch's.
DrawingState DrawingStateOf(const batch::DrawingProgress& drawing);

class DriveProgress : public NightDrive {
 public:
  // Reads the set whole.
  explicit DriveProgress(platform::Dos& dos);

  // What the check found at the last whole reading; its progress kept up
  // since.
  const batch::PreflightReport& report() const { return reading_.report(); }
  // The set's running mark, "C:\ACAD\LAYERS\RUNNING.NOW"; empty when the
  // batch file names no set.
  const std::string& running_mark() const { return running_mark_; }

  const NightProgress& Read() override;
  const NightProgress& ReadWhole() override;
  bool ClearRunningMark() override;

 private:
  // The progress after a reading that changed what `changes` says.
  void Show(const batch::SetChanges& changes);
  void Watch(const std::string& path);
  bool Changed() const;

  platform::Dos& dos_;
  batch::SetReading reading_;
  NightProgress progress_;
  std::string running_mark_;
  std::unique_ptr<platform::HostFiles> host_;
  // The files the last whole reading found whose going is the next change.
  std::vector<std::filesystem::path> watched_;
};

}  // namespace mirvadex::watch
