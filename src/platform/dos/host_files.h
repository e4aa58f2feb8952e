// The seam between DOS and the host's file system. Everything DOS does to
// files goes through HostFiles, in host paths; the drive map, DOS names and
// paths, and the built-in dir above it are the same on every host. One
// implementation a host, in platform/dos/posix/ and platform/dos/windows/;
// MakeHostFiles() gives the one this build runs on.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/host_errors.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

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
  virtual std::string_view Ahead() {
    const int c = Peek();
    if (c < 0) return {};
    ahead_ = static_cast<char>(c);
    return {&ahead_, 1};
  }
  // Takes `count` bytes of what Ahead() gave.
  virtual void Skip(std::size_t count) {
    for (; count > 0; --count) Get();
  }
  // How many bytes the file holds in all, as far as it can tell; 0 when it
  // cannot.
  virtual std::uintmax_t SizeHint() const { return 0; }

 private:
  char ahead_ = 0;  // the one byte that Ahead() gives by default
};

// An input file read in large blocks; a host supplies the reading of one.
class BufferedInputFile : public InputFile {
 public:
  int Peek() final { return Fill() ? static_cast<unsigned char>(buffer_[next_]) : -1; }
  int Get() final {
    const int byte = Peek();
    if (byte >= 0) ++next_;
    return byte;
  }
  std::string_view Ahead() final {
    if (!Fill()) return {};
    return {buffer_.data() + next_, filled_ - next_};
  }
  void Skip(std::size_t count) final { next_ += std::min(count, filled_ - next_); }

 protected:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  BufferedInputFile() : buffer_(kBlockSize) {}
  // Reads the next bytes of the file into `buffer`: how many, 0 at its end.
  // Raises the error of a failed read.
  virtual std::size_t ReadBlock(std::span<char> buffer) = 0;

 private:
  bool Fill() {
    if (next_ < filled_) return true;
    if (at_end_) return false;
    next_ = 0;
    filled_ = ReadBlock(buffer_);
    at_end_ = filled_ == 0;
    return !at_end_;
  }

  std::vector<char> buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool at_end_ = false;
};

// A file being written. The new content goes to a temporary file beside the
// target; Prepare() makes it reach the disk there, and Commit() then replaces
// the target whole, so that several files can be made ready first and then
// take their names one after another. A file destroyed before its Commit()
// leaves the old target untouched.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // 52 once the file is prepared.
  virtual void Write(std::string_view bytes) = 0;
  // The text followed by CR LF.
  void WriteLine(std::string_view text);
  // Everything written reaches the temporary file (and the disk, unless it
  // is a scratch file); nothing more can be written. Once is enough.
  virtual void Prepare() = 0;
  // The content takes the target's name, prepared first when it was not.
  // 70 when the target's name holds another file than the one the target
  // was resolved to (see FilePlace); 52 a second time.
  virtual void Commit() = 0;
  void Close() {
    Prepare();
    Commit();
  }
};

// An advisory lock on a drive's root directory, let go when destroyed. It
// holds nothing where the host has no such locks or the drive is not there.
class DriveLock {
 public:
  // What a host keeps while it holds a lock.
  class Held {
   public:
    virtual ~Held() = default;
  };

  DriveLock() = default;
  explicit DriveLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}

 private:
  std::unique_ptr<Held> held_;
};

namespace dos {
// Whether closing a written file waits until its content and name are on the
// disk: a scratch file, deleted again moments later, need not.
enum class Durability { kOnDisk, kScratch };

// A directory's entries as dir lists them (dir_scan.h).
struct Scan;
// Told of every host name that spells no DOS name, or a device's.
using UnnamedEntry = std::function<void(std::string_view host_name)>;
}  // namespace dos

// When an entry was last written, as finely as the host keeps it.
using HostTime = std::chrono::sys_time<std::chrono::nanoseconds>;
// The whole seconds since the epoch, as a listing shows them.
inline std::int64_t EpochSeconds(HostTime time) {
  return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

// An entry as the host has it.
struct EntryStatus {
  enum class Kind { kFile, kDirectory, kLink, kOther };
  Kind kind = Kind::kFile;
  std::uint64_t size = 0;
  HostTime modified{};
  bool read_only = false;  // the read-only attribute: no write permission for its owner on POSIX
};

using dos::UnnamedEntry;

// What names one file or directory on its host, by whichever path it was
// reached: the device (volume) and the file's number on it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A directory held open. Its entries are read, and the folders in it are
// entered, through what is held and never by its path again, so that a
// folder on the way swapped for a link once it was entered cannot turn the
// reading elsewhere.
class HeldDirectory {
 public:
  virtual ~HeldDirectory() = default;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  // Where it was when it was entered, links followed, and what it is.
  const std::filesystem::path& real() const { return real_; }
  const FileIdentity& identity() const { return identity_; }

 protected:
  HeldDirectory(std::filesystem::path real, FileIdentity identity)
      : real_(std::move(real)), identity_(identity) {}

 private:
  std::filesystem::path real_;
  FileIdentity identity_;
};

// A file's place, resolved once: its directory, held open, and its name
// there, with what the name held when it was looked at. Whatever a link or a
// directory on the way is changed to afterwards, what is read and written
// through the place stays in that directory, and the name is replaced only
// while it holds the file that was looked at, or nothing.
class FilePlace {
 public:
  struct Facts {
    FileIdentity directory;
    std::filesystem::path directory_path;  // what the directory was opened by
    std::string name;                      // in the directory, the host's spelling in UTF-8
    std::optional<FileIdentity> file;      // what the name held; nothing where it was free
    bool read_only = false;                // that file may not be written
  };

  explicit FilePlace(Facts facts) : facts_(std::move(facts)) {}
  virtual ~FilePlace() = default;
  FilePlace(const FilePlace&) = delete;
  FilePlace& operator=(const FilePlace&) = delete;

  const Facts& facts() const { return facts_; }

  // Up to `count` of the file's first bytes, or "" when the name holds
  // nothing now, another file than was looked at, or no regular file. It is
  // opened without blocking: a fifo put there answers at once.
  virtual std::string Head(std::size_t count) const = 0;
  // What the name holds now, for reading: 53 nothing, 75 no regular file.
  virtual std::unique_ptr<InputFile> OpenForReading() const = 0;
  // The names in the directory, "." and ".." left out.
  virtual std::vector<std::string> Names() const = 0;
  // A replacement of the file (see OutputFile); 70 when it is read-only.
  virtual std::unique_ptr<OutputFile> Replace(dos::Durability durability) const = 0;
  // Renames the file to `name` in the same directory, where nothing is (58
  // otherwise), while the file's name holds the file that was looked at (70
  // otherwise).
  virtual void RenameTo(std::string_view name) const = 0;

 private:
  Facts facts_;
};

// Every failure raises a RunTimeError with the DOS number of the host's error
// for that kind of operation.
class HostFiles {
 public:
  // An entry as one read of its directory tells it.
  struct NamedEntry {
    std::string name;               // UTF-8, as the host spells it
    bool may_be_directory = false;  // a directory, a link that may lead to one, or unknown
  };

  virtual ~HostFiles() = default;

  // What is at `path`, or nothing; a link is kLink unless `follow` asks for
  // what it leads to.
  virtual std::optional<EntryStatus> StatusOf(const std::filesystem::path& path, bool follow) const = 0;
  // Where `path` leads with every link followed, or why it leads nowhere:
  // kPathNotFound for a loop of links, kFileNotFound for anything else.
  virtual Outcome<std::filesystem::path> RealPath(const std::filesystem::path& path) const = 0;
  // Whether the real path `real` is `root` or lies below it.
  virtual bool Inside(const std::filesystem::path& real, const std::filesystem::path& root) const = 0;
  // Whether two real paths name one file; for a path where nothing is yet,
  // whether they are one place.
  virtual bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) const = 0;
  // What `path` leads to, links followed; nothing when it leads nowhere.
  virtual std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) const = 0;

  // The names in a directory, "." and ".." left out; nothing when it cannot
  // be read. For finding a name that differs in case only.
  virtual std::vector<std::string> Names(const std::filesystem::path& dir) const = 0;
  // The entry of `dir` that `name` (UTF-8) finds, a link itself, as the host
  // spells it; nothing where there is none. On a host that tells names apart
  // by case that is `name`; one that does not (Windows) finds the entry in
  // any case and gives its own spelling.
  virtual std::optional<std::string> SpellingIn(const std::filesystem::path& dir,
                                                std::string_view name) const = 0;
  // The entries of the directory `dir` from one read of it, "." and ".." left
  // out, with no look at each; nothing when it cannot be read to its end.
  // For a look at many names of one large directory.
  virtual std::optional<std::vector<NamedEntry>> ReadEntries(const std::filesystem::path& dir) const = 0;
  // The directory at `path`, links followed, held open. Raises 76 when it is
  // no directory, 75 when it may not be read or entered.
  virtual std::unique_ptr<HeldDirectory> HoldDirectory(const std::filesystem::path& path) const = 0;
  // The folder `host_name` of the held `parent`, held open. A directory is
  // entered as it stands, never through a link; a link is followed only when
  // its real place lies in the held `top`, and is then entered from `top`
  // through directories alone, so that it cannot lead out of `top` even if
  // it is changed meanwhile. 76 for anything else (a file, a link elsewhere
  // or nowhere, nothing), 75 for a folder that may not be read or entered.
  virtual Outcome<std::unique_ptr<HeldDirectory>> EnterFolder(const HeldDirectory& parent,
                                                              std::string_view host_name,
                                                              const HeldDirectory& top) const = 0;
  // The files and directories of the held `dir` whose host names spell DOS
  // names that `pattern` matches, in DOS order (see dos::Scan); a link is
  // followed only where it stays inside the drive whose real root is
  // `drive_real`. Raises the error of a directory that cannot be read.
  virtual dos::Scan ScanDirectory(const HeldDirectory& dir, const std::filesystem::path& drive_real,
                                  const dos::DosPattern& pattern, const UnnamedEntry& unnamed) const = 0;
  // The free space of the file system that holds `dir`, 0 when unknown.
  virtual std::uintmax_t BytesFree(const std::filesystem::path& dir) const = 0;
  // Raises what the host refuses about entering the directory.
  virtual void CheckEnter(const std::filesystem::path& dir) const = 0;
  // Whether writing the regular file at `file` (links followed) would be
  // refused: the one read-only decision, which a FilePlace's facts take too.
  // Its read-only attribute, and on POSIX also a read-only mount or a file
  // of another user.
  virtual bool WriteRefused(const std::filesystem::path& file) const = 0;

  // Opened without blocking (a fifo answers at once); 75 for anything but a
  // regular file.
  virtual std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file) const = 0;
  // The place of the file at `file`, a path without links: its directory
  // opened, and the name looked at there without following a link. 76 when
  // the directory is not there; 75 when the name holds anything but a
  // regular file (a directory, a link, a device).
  virtual std::unique_ptr<FilePlace> Place(const std::filesystem::path& file) const = 0;
  // Removes the directory entry `entry` (a link itself, never what it leads
  // to); `real` is the file it names, which is refused when read-only (75).
  virtual void Delete(const std::filesystem::path& entry, const std::filesystem::path& real) const = 0;
  // The lock of a drive whose root is `root`: waits for it, or gives nothing
  // at once when another process holds it and `wait` is false.
  virtual std::optional<DriveLock> LockRoot(const std::filesystem::path& root, bool wait) const = 0;

  // A directory of many small files is built under a hidden name beside its
  // place and renamed there whole. These have portable forms over
  // std::filesystem (host_directories.cpp); a host may do better.
  // A new, empty directory in `parent` whose name no DOS listing shows.
  virtual std::filesystem::path MakeHiddenDirectory(const std::filesystem::path& parent) const;
  // A new, empty directory where nothing is (58 when something is).
  virtual void MakeDirectory(const std::filesystem::path& dir) const;
  // A file that does not exist yet, written whole; no waiting for the disk.
  virtual void WriteNewFile(const std::filesystem::path& file, std::string_view bytes) const;
  // Everything written into `dir` reaches the disk; the portable form does
  // not wait for it.
  virtual void SyncContents(const std::filesystem::path& dir) const;
  // The entries of `dir` (its renames and removals) reach the disk; the
  // portable form does not wait for it.
  virtual void SyncDirectory(const std::filesystem::path& dir) const;
  // Renames an entry to a name where nothing is (58 when something is).
  virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) const;
  // Removes a directory of plain files and the files in it.
  virtual void RemoveDirectory(const std::filesystem::path& dir) const;
};

// Whether a name is that of a directory MakeHiddenDirectory makes.
bool IsHiddenDirectoryName(std::string_view name);

// A host path from a name or path in UTF-8, the same on every host
// (std::filesystem takes other narrow text in Windows' ANSI code page).
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The host files of the host this program is built for.
std::unique_ptr<HostFiles> MakeHostFiles();

// The drives the host has before any MIRVADEX_DRIVE_X: on POSIX drive C is
// `start_dir`; Windows has drive letters of its own.
std::vector<std::pair<char, std::filesystem::path>> HostDrives(const std::filesystem::path& start_dir);
// What --help says of those drives, after "Drive X is the host directory
// named by MIRVADEX_DRIVE_X", wrapped for an 80-column terminal.
std::string_view HostDrivesHelp();
// What a drive without its MIRVADEX_DRIVE_X is on this host: "the current
// directory" (drive C on POSIX), "the real drive" (Windows).
std::string_view HostDriveOrigin();
// Why there is no drive of that letter: "no drive D: MIRVADEX_DRIVE_D is not
// set", and on Windows that the host has none of its own either.
std::string NoDriveText(char drive);
// An environment variable's value as a path, in the host's own encoding;
// nothing when it is unset or empty.
std::optional<std::filesystem::path> EnvironmentPath(const char* name);

}  // namespace mirvadex::platform
