// DOS file and process services over the host file system. Drive letters map
// to host directories; paths are DOS paths; every failure is a RunTimeError
// with the DOS run-time error number. Dos puts together the three parts:
// the drive map and path resolution (paths.h), the host's files (host_files.h,
// one implementation a host) and the built-in command interpreter
// (command_interpreter.h, which an includer of this header does not get).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/dos/host_files.h"
#include "platform/dos/paths.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

// The replacement of a per-drawing set, and what it asks of its caller
// (set_swap.h).
class SetSwap;
struct SetRules;
struct InterruptedSwap;

namespace dos {
class CommandInterpreter;
}  // namespace dos

// A file that a run writes, resolved once (Dos::ResolveForWriting): the
// checks made before it is written look at this answer, and the write goes
// through it, so that a link or a directory changed since cannot lead the
// write anywhere else.
class WriteTarget {
 public:
  WriteTarget(std::string dos, std::unique_ptr<FilePlace> place);

  // The absolute DOS path as it was given: "C:\DUDU.BAT".
  const std::string& dos() const { return dos_; }
  // Its last name, as given: "DUDU.BAT".
  std::string_view given_name() const;
  // The name that the write replaces, links followed, in DOS's spelling
  // ("PLAN1.DWG" for a DUDU.BAT that is a link to it); the host's own where
  // DOS has none.
  const std::string& real_name() const { return real_name_; }
  // Whether a file stands there.
  bool exists() const { return place_->facts().file.has_value(); }
  // Up to `count` of that file's first bytes; "" for none.
  std::string Head(std::size_t count) const { return place_->Head(count); }
  const FilePlace& place() const { return *place_; }

 private:
  std::string dos_;
  std::string real_name_;
  std::unique_ptr<FilePlace> place_;
};

class Dos {
 public:
  // Over the files of the host this program is built for.
  explicit Dos(DriveMap drives);
  Dos(DriveMap drives, std::unique_ptr<HostFiles> host);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // 53 no such file, 76 no such directory, 64 bad name, 70/75 refused (75
  // for anything but a regular file, which is never waited for).
  std::unique_ptr<InputFile> OpenForReading(std::string_view path) const;
  // What `file` holds now, read where it was resolved to: 53 nothing, 75 no
  // regular file.
  std::unique_ptr<InputFile> OpenForReading(const WriteTarget& file) const;
  // Where writing `path` would go, resolved once: links followed, the
  // directory held. 76 no such directory, 64 bad name (a device's too), 75
  // for a directory, a device or a link out of the drive.
  WriteTarget ResolveForWriting(std::string_view path) const;
  // Errors of ResolveForWriting, and 67 no free entry, 70/75 refused.
  std::unique_ptr<OutputFile> CreateForWriting(std::string_view path,
                                               dos::Durability durability = dos::Durability::kOnDisk);
  std::unique_ptr<OutputFile> CreateForWriting(const WriteTarget& file,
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
  // `output`, when given, is the command's output file as the caller
  // resolved it: the command writes there, and fails with 5 when its output
  // file is another.
  std::string RunCommand(std::string_view command_line, const WriteTarget* output = nullptr);

  // The replacement of the per-drawing set whose folder is `folder` (a DOS
  // path) and whose whole run's script is `script`, by the set `id` (see
  // SetSwap). The folder, when there, is replaced only when
  // `rules.replaceable` accepts it; otherwise, or when a file or a link
  // stands there, or what an interrupted replacement of it left is still
  // there, 58. 76 when the directory it is to be made in does not exist; 75
  // on a file system that does not keep a directory's files when it is
  // renamed.
  std::unique_ptr<SetSwap> ReplaceSet(std::string_view folder, const WriteTarget& script, std::string id,
                                      SetRules rules);
  // The interrupted replacements of sets whose folders lie in `directory`
  // (a DOS path), as their journals tell; none where it does not exist.
  std::vector<InterruptedSwap> InterruptedSwaps(std::string_view directory) const;
  // Puts each of them right (finishes it or undoes it, as `rules` say; see
  // dos::Recover), and removes a new folder that never took its folder's
  // place. 58 as dos::Recover.
  void RecoverSwaps(std::string_view directory, const SetRules& rules);

  // Runs that share a drive share its listing file; each holds the drive's
  // lock from the listing command to the listing's deletion. Nothing when
  // another process holds it.
  // A run that finds it held asks again while it watches the keyboard, so
  // that the user can still break the run off.
  std::optional<DriveLock> TryLockDrive(char drive) const;
  // Whether two files are one: the same name in the same directory, or the
  // same host file.
  bool SameFile(const WriteTarget& a, const WriteTarget& b) const;
  // Whether the directory of `file` holds a file of the DOS name `name`,
  // without regard to case.
  bool HasBeside(const WriteTarget& file, std::string_view name) const;

  // The DOS names ("PLAN1.DWG") of the files of the last dir listing that
  // writing `file` would change: its own name where it lies in a listed
  // directory, or a listed link that leads to it. A second name of the file
  // (a hard link) is not among them, since a write replaces the name it is
  // given and leaves the other names with the old content.
  std::vector<std::string> ListedAs(const WriteTarget& file) const;

  // Where a path lands, for callers that decide what a failure means: the
  // errors of dos::DosPaths::Lookup.
  Outcome<dos::Found> Lookup(std::string_view path) const { return paths_.Lookup(path); }
  // The host's files, for a look that changes nothing (file_facts.h).
  const HostFiles& host() const { return *host_; }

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
  std::unique_ptr<dos::CommandInterpreter> interpreter_;
};

}  // namespace mirvadex::platform
