// A fresh directory under the system's temporary directory for a test's
// drives, removed again with everything in it; and the same laid out as a
// DOS drive, which the unit, end-to-end and benchmark programs share.
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvadex::test_support {

// A new, empty directory whose name begins with `prefix`; no other test, nor
// a second run of this one, gets the same.
std::filesystem::path MakeScratchDirectory(std::string_view prefix);

// Removes `path` and everything below it, entries a test made read-only or
// unreadable included; never throws.
void RemoveScratchDirectory(const std::filesystem::path& path) noexcept;

// The two together: a scratch directory for the object's lifetime.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(std::string_view prefix) : path_(MakeScratchDirectory(prefix)) {}
  ~ScratchDirectory() { RemoveScratchDirectory(path_); }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A scratch directory that a test lays out as a DOS drive (or as the
// directory its drives are made in). Paths are relative to its root, in
// UTF-8 on every host, with "/" or "\" between names; the lookups match names
// without regard to case, as DOS does, and the writes take the names as
// given.
class ScratchDrive {
 public:
  ScratchDrive() : ScratchDrive("mirvadex-drive") {}
  explicit ScratchDrive(std::string_view prefix) : dir_(prefix) {}

  const std::filesystem::path& root() const { return dir_.path(); }
  // The host path of `rel` as given, whether anything is there or not.
  std::filesystem::path At(std::string_view rel) const;
  void MakeDir(std::string_view rel) const;
  // The file, and the directories on the way; replaced whole when it is there.
  void WriteFile(std::string_view rel, std::string_view bytes = {}) const;
  // The host path of an existing file or directory, or nothing.
  std::optional<std::filesystem::path> Find(std::string_view rel) const;
  bool Exists(std::string_view rel) const { return Find(rel).has_value(); }
  std::optional<std::string> ReadFile(std::string_view rel) const;
  // What the file holds; "" when there is none.
  std::string Read(std::string_view rel) const { return ReadFile(rel).value_or(""); }
  void SetMtime(std::string_view rel, std::time_t when) const;
  // Takes every write permission away: the DOS read-only attribute.
  void SetReadOnly(std::string_view rel) const;
  // Every file under the root, as relative paths with "/", sorted.
  std::vector<std::string> Listing() const;
  // Every entry under the root, hidden ones included, with its bytes ("<dir>"
  // for a directory).
  std::map<std::string, std::string> Snapshot() const;

 private:
  ScratchDirectory dir_;
};

}  // namespace mirvadex::test_support
