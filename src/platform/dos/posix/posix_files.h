// The host files of a POSIX system: what DOS needs of the file system through
// stat, realpath, directory reads relative to an open directory, a file's
// place held as its directory's descriptor (file_place.cpp), files replaced
// whole by a locked temporary and renameat, and flock for a drive.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "platform/dos/host_files.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

// The fault of a failed host call's errno, and its DOS number for the kind
// of operation (host_errors.h).
HostFault FaultOfErrno(int host_errno);
inline ErrorNumber ErrorNumberFor(int host_errno, DosOperation operation) {
  return DosErrorFor(FaultOfErrno(host_errno), operation);
}

namespace dos {

// A temporary file's name is not a DOS name, so no listing shows one. Thirteen
// characters: one long-name entry on FAT, and never longer than needed.
inline constexpr std::string_view kTemporaryPrefix = ".mirvadex";
inline constexpr std::size_t kTemporaryLength = 13;

class PosixOutputFile;

}  // namespace dos

class PosixHostFiles : public HostFiles {
 public:
  std::optional<EntryStatus> StatusOf(const std::filesystem::path& path, bool follow) const override;
  Outcome<std::filesystem::path> RealPath(const std::filesystem::path& path) const override;
  bool Inside(const std::filesystem::path& real, const std::filesystem::path& root) const override;
  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) const override;
  std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) const override;
  std::vector<std::string> Names(const std::filesystem::path& dir) const override;
  std::optional<std::string> SpellingIn(const std::filesystem::path& dir,
                                        std::string_view name) const override;
  std::optional<std::vector<NamedEntry>> ReadEntries(const std::filesystem::path& dir) const override;
  // posix_directories.cpp: directories held by descriptor.
  std::unique_ptr<HeldDirectory> HoldDirectory(const std::filesystem::path& path) const override;
  Outcome<std::unique_ptr<HeldDirectory>> EnterFolder(const HeldDirectory& parent, std::string_view host_name,
                                                      const HeldDirectory& top) const override;
  dos::Scan ScanDirectory(const HeldDirectory& dir, const std::filesystem::path& drive_real,
                          const dos::DosPattern& pattern, const UnnamedEntry& unnamed) const override;
  std::uintmax_t BytesFree(const std::filesystem::path& dir) const override;
  void CheckEnter(const std::filesystem::path& dir) const override;
  bool WriteRefused(const std::filesystem::path& file) const override;
  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file) const override;
  std::unique_ptr<FilePlace> Place(const std::filesystem::path& file) const override;
  void Delete(const std::filesystem::path& entry, const std::filesystem::path& real) const override;
  std::optional<DriveLock> LockRoot(const std::filesystem::path& root, bool wait) const override;
  void WriteNewFile(const std::filesystem::path& file, std::string_view bytes) const override;
  void SyncContents(const std::filesystem::path& dir) const override;
  void SyncDirectory(const std::filesystem::path& dir) const override;

 protected:
  // The two calls of a file's writing that a test makes fail, as a full disk
  // or a file system without modes would.
  virtual ssize_t WriteSome(int fd, const char* data, std::size_t size) const;
  virtual int ChangeMode(int fd, mode_t mode) const;

 private:
  friend class dos::PosixOutputFile;
};

}  // namespace mirvadex::platform
