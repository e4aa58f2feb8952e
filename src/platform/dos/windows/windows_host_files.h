// The host files of Windows: what DOS needs of the file system through the
// Windows file functions (windows_files.h), a file's place (windows_place.cpp),
// real drive letters, and a named mutex for a drive's lock.
#pragma once

#include <optional>

#include "platform/dos/host_files.h"
#include "platform/dos/windows/windows_files.h"

namespace mirvadex::platform {

class WindowsHostFiles : public HostFiles {
 public:
  // `failure` is for tests: every file written fails as it says.
  explicit WindowsHostFiles(std::optional<windows::WriteFailure> failure = std::nullopt)
      : failure_(failure) {}

  std::optional<EntryStatus> StatusOf(const std::filesystem::path& path, bool follow) const override;
  Outcome<std::filesystem::path> RealPath(const std::filesystem::path& path) const override;
  bool Inside(const std::filesystem::path& real, const std::filesystem::path& root) const override;
  bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) const override;
  std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) const override;
  std::vector<std::string> Names(const std::filesystem::path& dir) const override;
  std::optional<std::string> SpellingIn(const std::filesystem::path& dir,
                                        std::string_view name) const override;
  std::optional<std::vector<NamedEntry>> ReadEntries(const std::filesystem::path& dir) const override;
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
  void Rename(const std::filesystem::path& from, const std::filesystem::path& to) const override;

 private:
  std::optional<EntryStatus> Listed(const windows::DirectoryEntry& entry, const std::filesystem::path& dir,
                                    const std::filesystem::path& drive_real) const;

  std::optional<windows::WriteFailure> failure_;
};

}  // namespace mirvadex::platform
