// What Dos finds at the end of a path; shared by the file services and the
// built-in dir.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"

namespace mirvadex::platform {

namespace dos {

enum class EntryKind { kMissing, kFile, kDirectory, kOther, kOutside, kLoop };

// What an existing entry is, seen from inside the drive whose host root is
// `drive_real` (links followed); `real` gets the host path it stands for. A
// link that leads out of the drive, or nowhere, is kOutside; a link loop is
// kLoop.
EntryKind ClassifyEntry(const std::filesystem::path& entry, const std::filesystem::path& drive_real,
                        std::filesystem::path& real);

}  // namespace dos

struct Dos::Found {
  dos::DosPath path;
  std::filesystem::path drive_real;  // the drive's root, links followed
  std::filesystem::path host;        // through the names as typed, host spelling
  std::filesystem::path real;        // what that stands for, links followed
  std::vector<std::string> spelled;  // components as the host spells them
  std::string dos;                   // "C:\ACAD\X.SCR"
  dos::EntryKind kind = dos::EntryKind::kDirectory;
};

}  // namespace mirvadex::platform
