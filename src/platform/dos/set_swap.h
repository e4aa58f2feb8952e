// A per-drawing set replaced whole: its folder F, the whole run's script S
// and the batch file B together or not at all, in the order that
// docs/per-drawing-set.md ("Replacing a set") gives. Beside F, under names
// that no DOS listing shows, the new folder is built (.mirvadex-new-F), a
// journal tells what is under way (.mirvadex-swap-F), and the old folder and
// script wait until the new ones are in (.mirvadex-old-F, .mirvadex-old-S,
// beside S). A run killed at any point leaves what the next run's recovery
// finishes or undoes. What a set is (its stamp, the batch file that names
// it) is the caller's to tell (SetRules); this layer only moves folders and
// files, and removes nothing that the caller does not call a set.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_files.h"

namespace mirvadex::platform {

class WriteTarget;

// What a folder holds, for a caller that judges whether it is a set.
class FolderView {
 public:
  FolderView(const HostFiles& host, std::filesystem::path dir);
  // The names in it, in the host's spelling.
  const std::vector<std::string>& names() const { return names_; }
  // Whether `name` is a regular file there: no link, no directory.
  bool IsFile(std::string_view name) const;
  // Up to `count` of its first bytes; "" for anything but a regular file.
  std::string Head(std::string_view name, std::size_t count) const;

 private:
  const HostFiles& host_;
  std::filesystem::path dir_;
  std::vector<std::string> names_;
};

// How the caller tells its sets.
struct SetRules {
  // Whether an existing folder is a set that may be replaced.
  std::function<bool(const FolderView& folder)> replaceable;
  // Whether a folder is the set of the ID `id`.
  std::function<bool(const FolderView& folder, std::string_view id)> is_set;
  // Whether the batch file runs the set of the ID `id`.
  std::function<bool(std::string_view id)> current;
};

// An interrupted replacement, as its journal tells it.
struct InterruptedSwap {
  std::string folder;  // the set's folder, a DOS path
  std::string id;      // the set it was putting in place
};

class SetSwap {
 public:
  // Steps 3 to 7 of a set's replacement; see Dos::ReplaceSet.
  SetSwap(const HostFiles& host, std::filesystem::path folder, bool had_folder, const WriteTarget& script,
          std::string id, SetRules rules);
  // Without PutInPlace, or after it failed, the new folder goes.
  ~SetSwap();
  SetSwap(const SetSwap&) = delete;
  SetSwap& operator=(const SetSwap&) = delete;

  // A file of the new folder; `name` is a DOS name the caller chose.
  void Add(std::string_view name, std::string_view bytes);
  // Whether `file` lies in the old folder or in the new one.
  bool Holds(const WriteTarget& file) const;
  // Puts the new set in place with `script` and `batch`, S and B written
  // and not yet committed: the new folder reaches the disk, the journal is
  // written, then F goes aside and the new folder takes its name, S goes
  // aside and the new S and B take their names, each rename flushed. A
  // failure there undoes all of it before it is raised. The old folder and
  // script are then removed, and the journal; a failure of those leaves them
  // for the next run's recovery, and the new set stands.
  void PutInPlace(OutputFile& script, OutputFile& batch);

 private:
  const HostFiles& host_;
  std::filesystem::path folder_;
  bool had_folder_;
  const WriteTarget& script_;
  std::string id_;
  SetRules rules_;
  bool placed_ = false;
};

namespace dos {

// The names beside a set folder (a host path without links).
struct SwapPaths {
  explicit SwapPaths(const std::filesystem::path& folder);
  std::filesystem::path folder, fresh, aside, journal;
};

// Whether a name in a directory is a journal or a new folder, and the name
// of the set folder it belongs to.
std::optional<std::string> JournalOf(std::string_view name);
std::optional<std::string> NewFolderOf(std::string_view name);
// The ID in the journal at `path`; nothing for no journal, or one this
// program did not write.
std::optional<std::string> JournalId(const HostFiles& host, const std::filesystem::path& path);
// Finishes or undoes the interrupted replacement of `folder`, as `rules`
// say: finished when the batch file runs the journal's set, undone
// otherwise. 58 when the folder's place is taken by something that is not
// the new set, so that the old one cannot go back: then nothing is changed.
void Recover(const HostFiles& host, const std::filesystem::path& folder, const SetRules& rules);

}  // namespace dos

}  // namespace mirvadex::platform
