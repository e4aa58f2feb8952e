// Drive letters and DOS paths: which host directory each drive stands for,
// the current directory of each drive, and where a typed DOS path lands on
// the host, matched the DOS way (names without regard to case, links kept
// inside their drive).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

// Which host directory each drive letter stands for.
class DriveMap {
 public:
  // Where a drive's directory came from: its MIRVADEX_DRIVE_X, or the host
  // itself (drive C as the start directory on POSIX, a real drive on
  // Windows).
  enum class Origin { kVariable, kHost };

  // Drive X is $MIRVADEX_DRIVE_X; drive C, when unset, is `start_dir`. The
  // drives whose letters $MIRVADEX_CP437_DRIVES holds read host names in
  // code page 437.
  static DriveMap FromEnvironment(const std::filesystem::path& start_dir);

  void Map(char drive, std::filesystem::path root, Origin origin = Origin::kVariable);
  // The host root of a drive, or nothing for a drive that does not exist.
  std::optional<std::filesystem::path> Root(char drive) const;
  // Where a drive that exists came from.
  Origin OriginOf(char drive) const {
    return host_drives_.contains(UpperChar(drive)) ? Origin::kHost : Origin::kVariable;
  }

  // Whether the DOS that reads the drive spells the host's names outside
  // ASCII in code page 437, as DOS reads FAT media. Other DOS hosts spell
  // them otherwise (DOSBox takes the host's bytes as they are), so by
  // default dir leaves such names out.
  void ReadNamesInCp437(char drive) { cp437_names_.insert(UpperChar(drive)); }
  bool NamesInCp437(char drive) const { return cp437_names_.contains(UpperChar(drive)); }

 private:
  std::map<char, std::filesystem::path> roots_;  // upper-case letters
  std::set<char> cp437_names_;                   // upper-case letters
  std::set<char> host_drives_;                   // upper-case letters, mapped by the host
};

namespace dos {

enum class EntryKind { kMissing, kFile, kDirectory, kOther, kOutside, kLoop };

// What a DOS path stands for on the host.
struct Found {
  DosPath path;
  std::filesystem::path drive_real;  // the drive's root, links followed
  std::filesystem::path host;        // through the names as typed, host spelling
  std::filesystem::path real;        // what that stands for, links followed
  std::vector<std::string> spelled;  // components as the host spells them
  std::string dos;                   // "C:\ACAD\X.SCR"
  EntryKind kind = EntryKind::kDirectory;
};

// What an existing entry is, seen from inside the drive whose real root is
// `drive_real`; `real` gets the host path it stands for. A link that leads
// out of the drive, or nowhere, is kOutside; a loop of links is kLoop.
EntryKind ClassifyEntry(const HostFiles& host, const std::filesystem::path& entry,
                        const std::filesystem::path& drive_real, std::filesystem::path& real);

// What keeps the DOS that reads a drive from finding a path that the host
// has: a name outside ASCII where that DOS spells such names otherwise than
// code page 437 (DriveMap::NamesInCp437: DOSBox takes the host's bytes), or
// a directory past kMaxDirectoryLength, which DOS never enters. The one rule
// for names typed at the prompts and names found by the check; the listing
// leaves such files and folders out by the same two limits.
enum class DosMisses { kNothing, kNameOutsideAscii, kDirectoryOutsideAscii, kDirectoryTooLong };
// Of an absolute path; its last component is a file's name when
// `path.ends_in_name`, a directory's otherwise.
DosMisses MissedByDos(const DriveMap& drives, const DosPath& path);

// The drive map and each drive's current directory, over the host's files.
class DosPaths {
 public:
  DosPaths(DriveMap drives, const HostFiles& host) : drives_(std::move(drives)), host_(host) {}

  // Where a path lands. 76 for a directory on the way that is not there (or
  // a link loop), 64 for a name DOS refuses or a path over 127 characters.
  Found Find(std::string_view path) const { return ValueOrRaise(Lookup(path)); }
  // Find for callers that decide what a failure means: nothing is raised.
  Outcome<Found> Lookup(std::string_view path) const;
  // The directory a path names, or nothing.
  std::optional<Found> FindDirectory(std::string_view path) const;
  // MissedByDos of a typed path, seen from the current directories; nothing
  // for a path that does not parse, whose use raises its own error.
  DosMisses MissedByDos(std::string_view path) const;

  // Changes that drive's current directory; the current drive stays.
  // 75 access denied, 76 any other failure.
  void ChangeDirectory(std::string_view path);
  char current_drive() const { return current_drive_; }
  // "\" or "\ACAD\PROJECTS", as the host spells it.
  std::string CurrentDirectory(char drive) const;
  const std::map<char, std::string>& current_dirs() const { return current_dirs_; }
  const DriveMap& drives() const { return drives_; }

 private:
  DriveMap drives_;
  const HostFiles& host_;
  char current_drive_ = 'C';
  std::map<char, std::string> current_dirs_;  // drive -> "\A\B"
};

}  // namespace dos

}  // namespace mirvadex::platform
