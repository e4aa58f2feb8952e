// The command interpreter, built in. Of the command lines of at most 124
// characters it runs `dir PATH > FILE`, listing the directory over the drive
// map and the host's files into FILE in the layout of DOS's dir.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dir_listing.h"
#include "platform/dos/dir_scan.h"
#include "platform/dos/dir_walk.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/dos/paths.h"

namespace mirvadex::platform {

class Dos;
class WriteTarget;

namespace dos {

class CommandInterpreter {
 public:
  // `dos` creates the listing file as any other file is created.
  CommandInterpreter(Dos& dos, const DosPaths& paths, const HostFiles& host)
      : dos_(dos), paths_(paths), host_(host) {}

  // 5 for a longer line or another command; FILE's create and write errors
  // are the command's own, as is 75 for a directory it may not read, and 70
  // for a FILE that would be written over a file it lists. FILE is resolved
  // once, before the listing, and written there; `output`, when given, is
  // FILE as the caller resolved it (5 when FILE is another). Returns what it
  // shows on the screen: nothing, or one line that counts the matching files
  // left out, by why, and with /S the folders it did not enter (LeftOut,
  // dir_walk.h).
  std::string Run(std::string_view command_line, const WriteTarget* output = nullptr);

  // The DOS names ("PLAN1.DWG", with /S "JOB1\PLAN2.DWG" below the listed
  // directory) of the files of the last listing that a write to `place`
  // would change: the place's own name in a listed folder, or a listed link
  // that leads to the file there.
  std::vector<std::string> ListedAs(const FilePlace& place) const;

 private:
  std::string WriteListing(std::string_view path, const WriteTarget& file, bool subfolders);
  // `left_out` counts the matching files left out, by why.
  std::vector<ScannedEntry> ListEntries(const Found& dir, const DosPattern& pattern, LeftOut& left_out);

  // What ListedAs looks at: the folders of the last listing. Empty before
  // a listing.
  std::vector<ListedFolder> last_;
  Dos& dos_;
  const DosPaths& paths_;
  const HostFiles& host_;
};

}  // namespace dos

}  // namespace mirvadex::platform
