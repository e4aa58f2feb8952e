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
enum class EntryKind { kMissing, kFile, kDirectory, kOther, kOutside };
}  // namespace dos

struct Dos::Found {
  dos::DosPath path;
  std::filesystem::path host;        // through the names as typed, host spelling
  std::filesystem::path real;        // what that stands for, links followed
  std::vector<std::string> spelled;  // components as the host spells them
  std::string dos;                   // "C:\ACAD\X.SCR"
  dos::EntryKind kind = dos::EntryKind::kDirectory;
};

}  // namespace mirvadex::platform
