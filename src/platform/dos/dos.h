// DOS file and process services over the host file system. Drive letters map
// to host directories; paths are DOS paths; every failure is a RunTimeError
// with the DOS run-time error number. Dos puts together the three parts:
// the drive map and path resolution (paths.h), the host's files (host_files.h,
// one implementation a host) and the built-in command interpreter
// (command_interpreter.h).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dos/command_interpreter.h"
#include "platform/dos/host_files.h"
#include "platform/dos/paths.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

// A directory built whole beside its place and then put there, so that a
// failure part-way leaves the old one as it was: Add() fills the new one
// under a hidden name, PutInPlace() renames the old one aside and the new one
// in, Restore() undoes that, and destroying it removes whichever directory
// is no longer wanted.
class DirectoryReplacement {
 public:
  DirectoryReplacement(const HostFiles& host, std::filesystem::path target, bool exists,
                       std::filesystem::path building);
  ~DirectoryReplacement();
  DirectoryReplacement(const DirectoryReplacement&) = delete;
  DirectoryReplacement& operator=(const DirectoryReplacement&) = delete;

  // A file of the new directory; `name` is a DOS name the caller chose.
  void Add(std::string_view name, std::string_view bytes);
  // Everything added reaches the disk, then the new directory takes the
  // target's name.
  void PutInPlace();
  // The old directory back in its place (or none, when there was none).
  void Restore();

 private:
  const HostFiles& host_;
  std::filesystem::path target_;
  bool old_exists_;
  std::filesystem::path building_;   // the new one while it is built
  std::filesystem::path old_aside_;  // the old one once the new one is in place
  bool placed_ = false;
};

class Dos {
 public:
  // Over the files of the host this program is built for.
  explicit Dos(DriveMap drives);
  Dos(DriveMap drives, std::unique_ptr<HostFiles> host);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // 53 no such file, 76 no such directory, 64 bad name, 70/75 refused.
  std::unique_ptr<InputFile> OpenForReading(std::string_view path);
  // 76 no such directory, 64 bad name (a device's too), 67 no free entry,
  // 70/75 refused.
  std::unique_ptr<OutputFile> CreateForWriting(std::string_view path,
                                               dos::Durability durability = dos::Durability::kOnDisk);
  // 53 no such file, 75 refused.
  void DeleteFile(std::string_view path);
  // Renames a file within its directory, as REN does; `new_name` is a DOS
  // name. 53 no such file, 58 the new name taken, 64 bad name, 75 refused.
  void RenameFile(std::string_view path, std::string_view new_name);
  // Changes that drive's current directory; the current drive stays.
  // 75 access denied, 76 any other failure.
  void ChangeDirectory(std::string_view path) { paths_.ChangeDirectory(path); }
  // Nothing to do: every file is written whole on its Close(), which reaches
  // the disk, and a file a failure abandons is dropped as it unwinds.
  void CloseAllFiles() {}
  // The command interpreter, built in (see CommandInterpreter::Run): returns
  // what it shows on the screen.
  std::string RunCommand(std::string_view command_line) { return interpreter_.Run(command_line); }

  // A replacement for the directory at `path`, which may be missing. An
  // existing directory is replaced only when `replaceable` accepts every
  // name in it; otherwise, or when a file stands there, 58. 76 when the
  // directory it is to be made in does not exist; 75 on a file system that
  // does not keep a directory's files when it is renamed.
  std::unique_ptr<DirectoryReplacement> ReplaceDirectory(
      std::string_view path, const std::function<bool(std::string_view name)>& replaceable);

  // Runs that share a drive share its listing file; each holds the drive's
  // lock from the listing command to the listing's deletion. Nothing when
  // another process holds it.
  // A run that finds it held asks again while it watches the keyboard, so
  // that the user can still break the run off.
  std::optional<DriveLock> TryLockDrive(char drive) const;
  // Whether two paths name one file: the same host file, links followed, or
  // the same place where one does not exist yet. False when either path
  // leads nowhere.
  bool SameFile(std::string_view a, std::string_view b) const;

  // The DOS names ("PLAN1.DWG") of the files of the last dir listing that
  // are the host file `path` leads to, by their own names or through links:
  // the listed files that writing `path` would change. A second name of the
  // file (a hard link) is not among them, since a write replaces the name it
  // is given and leaves the other names with the old content.
  std::vector<std::string> ListedAs(std::string_view path) const;

  // What keeps DOS from finding `path` though the host has it (paths.h).
  dos::DosMisses MissedByDos(std::string_view path) const { return paths_.MissedByDos(path); }
  // The host file a path leads to, links followed: another one once the file
  // is written anew. Nothing where no file is, or only one off the drive.
  std::optional<FileIdentity> IdentityOf(std::string_view path) const {
    const auto lookup = paths_.Lookup(path);
    const auto* found = std::get_if<dos::Found>(&lookup);
    if (found == nullptr || found->kind != dos::EntryKind::kFile) return std::nullopt;
    return host_->IdentityOf(found->real);
  }

  char current_drive() const { return paths_.current_drive(); }
  const DriveMap& drives() const { return paths_.drives(); }
  // The current directory of a drive as a DOS path from its root, "\" or
  // "\ACAD\PROJECTS" (as the host spells it).
  std::string CurrentDirectory(char drive) const { return paths_.CurrentDirectory(drive); }

  // Where a DOS path lands on the host. Throws as the operations do (53 for
  // a link that leads out of the drive).
  struct Resolved {
    char drive;
    std::filesystem::path host;  // existing components in their host spelling
    std::string dos;             // absolute DOS path, "C:\ACAD\X.SCR"
  };
  Resolved Resolve(std::string_view path) const;

 private:
  // Removes what killed runs left of directories they were building in
  // `parent`.
  void RemoveAbandonedDirectories(const std::filesystem::path& parent) const;
  void CheckDirectoriesRenameWhole(const std::filesystem::path& parent) const;

  std::unique_ptr<HostFiles> host_;
  dos::DosPaths paths_;
  dos::CommandInterpreter interpreter_;
};

}  // namespace mirvadex::platform
