// DOS file and process services over the host file system. Drive letters map
// to host directories; paths are DOS paths; every failure is a RunTimeError with
// the DOS run-time error number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace dos {
// Whether closing a written file waits until its content and name are on the
// disk: a scratch file, deleted again moments later, need not.
enum class Durability { kOnDisk, kScratch };
struct ListingEntry;
struct ScannedEntry;
class DosPattern;
}  // namespace dos

// For tests: makes writes fail with `host_errno` once `after_bytes` bytes of a
// file have gone out, and the copy of the old file's mode with `mode_errno`.
struct WriteFailure {
  std::size_t after_bytes = 0;
  int host_errno = 0;
  int mode_errno = 0;
};

// Which host directory each drive letter stands for.
class DriveMap {
 public:
  // Drive X is $MIRVADEX_DRIVE_X; drive C, when unset, is `start_dir`.
  static DriveMap FromEnvironment(const std::filesystem::path& start_dir);

  void Map(char drive, std::filesystem::path root);
  // The host root of a drive, or nothing for a drive that does not exist.
  std::optional<std::filesystem::path> Root(char drive) const;

 private:
  std::map<char, std::filesystem::path> roots_;  // upper-case letters
};

// A file open for reading, byte by byte or by what it holds in memory.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // The next byte (0..255) without taking it, or -1 at the physical end.
  virtual int Peek() = 0;
  // Takes the next byte, or -1 at the physical end.
  virtual int Get() = 0;
  // The bytes from here on that are at hand, without taking them: at least
  // one, unless the file is at its physical end. Valid until the next call.
  virtual std::string_view Ahead();
  // Takes `count` bytes of what Ahead() gave.
  virtual void Skip(std::size_t count);

 private:
  char ahead_ = 0;  // the one byte that Ahead() gives by default
};

// A file being written. The new content goes to a temporary file beside the
// target; Close() makes it reach the disk and then replaces the target whole.
// A file destroyed without Close() leaves the old target untouched.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The text followed by CR LF.
  void WriteLine(std::string_view text);
  virtual void Close() = 0;
};

// An advisory lock on a drive's root directory, let go when destroyed. It
// holds nothing where the host has no such locks or the drive is not there.
class DriveLock {
 public:
  DriveLock() = default;
  explicit DriveLock(int fd) : fd_(fd) {}
  DriveLock(DriveLock&& other) noexcept;
  DriveLock& operator=(DriveLock&& other) noexcept;
  ~DriveLock();

 private:
  int fd_ = -1;
};

class Dos {
 public:
  explicit Dos(DriveMap drives);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // 53 no such file, 76 no such directory, 64 bad name, 70/75 refused.
  std::unique_ptr<InputFile> OpenForReading(std::string_view path);
  // 76 no such directory, 64 bad name, 67 no free entry, 70/75 refused.
  std::unique_ptr<OutputFile> CreateForWriting(std::string_view path);
  // 53 no such file, 75 refused.
  void DeleteFile(std::string_view path);
  // Changes that drive's current directory; the current drive stays.
  // 75 access denied, 76 any other failure.
  void ChangeDirectory(std::string_view path);
  // Nothing to do: every file is written whole on its Close(), which reaches
  // the disk, and a file a failure abandons is dropped as it unwinds.
  void CloseAllFiles() {}
  // The command interpreter, built in: of the command lines of at most 124
  // characters it runs `dir PATH > FILE` (5 for anything else), and FILE's
  // create and write errors are its own, as is 75 for a directory it may not
  // read. Returns what it shows on the screen: nothing, or one line that
  // counts the matching files whose names DOS cannot hold.
  std::string RunCommand(std::string_view command_line);

  // Runs that share a drive share its listing file; each holds the drive's
  // lock from the listing command to the listing's deletion. Nothing when
  // another process holds it.
  std::optional<DriveLock> TryLockDrive(char drive) const;
  // Waits until the lock is free.
  DriveLock LockDrive(char drive) const;
  // Whether two paths name one file: the same host file, links followed, or
  // the same place where one does not exist yet. False when either path
  // leads nowhere.
  bool SameFile(std::string_view a, std::string_view b) const;

  char current_drive() const { return current_drive_; }
  // The current directory of a drive as a DOS path from its root, "\" or
  // "\ACAD\PROJECTS" (as the host spells it).
  std::string CurrentDirectory(char drive) const;

  // Where a DOS path lands on the host. Throws as the operations do (53 for
  // a link that leads out of the drive).
  struct Resolved {
    char drive;
    std::filesystem::path host;  // existing components in their host spelling
    std::string dos;             // absolute DOS path, "C:\ACAD\X.SCR"
  };
  Resolved Resolve(std::string_view path) const;

  // Every file created from now on fails as `failure` says; nothing turns it
  // off again.
  void InjectWriteFailure(WriteFailure failure) { write_failure_ = failure; }

 private:
  struct Found;
  Found Find(std::string_view path) const;
  // Find for callers that decide what a failure means: nothing is raised.
  Outcome<Found> Lookup(std::string_view path) const;
  std::unique_ptr<OutputFile> Create(std::string_view path, dos::Durability durability);
  std::string WriteListing(std::string_view path, std::string_view file);
  std::optional<Found> FindDirectory(std::string_view path) const;
  // `left_out` counts the matching files that DOS could not name.
  std::vector<dos::ScannedEntry> ListEntries(const Found& dir, const dos::DosPattern& pattern,
                                             std::size_t& left_out) const;

  DriveMap drives_;
  std::optional<WriteFailure> write_failure_;
  char current_drive_ = 'C';
  std::map<char, std::string> current_dirs_;  // drive -> "\A\B"
};

// The DOS error number of a failed host call, for the kind of operation.
enum class DosOperation { kOpenRead, kCreate, kReadWrite, kDelete, kChangeDir };
ErrorNumber ErrorNumberFor(int host_errno, DosOperation operation);

}  // namespace mirvadex::platform
