// Batch generation: the drawing list taken from the directory listing, the
// AutoCAD script file, the batch file and the closing screen.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "batch/own_files.h"
#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

inline constexpr std::string_view kListingFile = "C:\\$$$.DTA";
inline constexpr std::string_view kBatchFile = "C:\\DUDU.BAT";

// Two runs on one drive C share the listing file and, mostly, the batch
// file: each holds the listing file, under the drive's lock, from the
// listing command until its batch file is written, or to a failure or a
// break between them. Let go, it removes the listing file if it
// is still there, on every way out as after a good run and while the lock
// still keeps the other runs from it: a listing left behind would be stale,
// and a file of the run's on the user's drive.
// Only a listing this run wrote is removed: a file that stood there before
// and was not written anew (the listing refused, say, as a link onto a
// drawing) stays as it was.
class ListingFile {
 public:
  ListingFile(platform::Dos& dos, platform::DriveLock lock)
      : dos_(&dos), lock_(std::move(lock)), before_(dos.IdentityOf(kListingFile)) {}
  ~ListingFile();
  // The one moved from holds nothing and removes nothing.
  ListingFile(ListingFile&& other) noexcept
      : dos_(std::exchange(other.dos_, nullptr)), lock_(std::move(other.lock_)), before_(other.before_) {}
  ListingFile& operator=(ListingFile&&) = delete;

 private:
  platform::Dos* dos_;
  platform::DriveLock lock_;
  std::optional<platform::FileIdentity> before_;  // what stood there when the lock was taken
};
// A run that finds the drive held says so at row 13 and waits.
ListingFile HoldListingFile(console::Console& console, platform::Dos& dos);

// Rows 15 and 16: the script's name and the batch file's, shown before the
// batch file is written.
void ShowOutputFiles(console::Console& console, const Variables& v);

// The steps of the run after the prompts, in their order; each resolves the
// files it writes into `files` where they are not yet (see own_files.h), and
// writes them there. FinishRun ends the program (throws
// platform::ProgramEnd).
// The listing is written where `files` resolves it, and read back from there.
void CaptureDrawingList(console::Console& console, platform::Dos& dos, Variables& v, RunFiles& files);
// Refuses (70, ResolveScript) a script or a batch file that would be written
// over a file of the run or a drawing, before anything is written.
void WriteScriptFile(platform::Dos& dos, Variables& v, RunFiles& files);
// The same, the script written beside its place and made ready, not yet
// committed: a per-drawing run's takes its place with the set.
std::unique_ptr<platform::OutputFile> PrepareScriptFile(platform::Dos& dos, Variables& v, RunFiles& files);
// 64, before the batch file is touched, when its start line would be longer
// than DOS reads.
void WriteBatchFile(console::Console& console, platform::Dos& dos, Variables& v, RunFiles& files);
[[noreturn]] void FinishRun(console::Console& console, platform::Dos& dos);

}  // namespace mirvadex::batch
