// A fresh directory under the system's temporary directory for a test's
// drives, removed again with everything in it.
#pragma once

#include <filesystem>
#include <string_view>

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

}  // namespace mirvadex::test_support
