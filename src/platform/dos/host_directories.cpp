// The directory operations of HostFiles in their portable form, over
// std::filesystem: a host whose own calls do better overrides them.
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "platform/dos/host_errors.h"
#include "platform/dos/host_files.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;

namespace {

// A hidden directory's name: no DOS name starts with a dot, so no listing
// shows it, and no run's temporary files are named so.
constexpr std::string_view kHiddenPrefix = ".mirvadex-set";
constexpr int kRandomCharacters = 6;
constexpr std::string_view kNameCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";

}  // namespace

bool IsHiddenDirectoryName(std::string_view name) {
  return name.size() == kHiddenPrefix.size() + kRandomCharacters && name.starts_with(kHiddenPrefix) &&
         name.substr(kHiddenPrefix.size()).find_first_not_of(kNameCharacters) == std::string_view::npos;
}

fs::path HostFiles::MakeHiddenDirectory(const fs::path& parent) const {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name(kHiddenPrefix);
    for (int i = 0; i < kRandomCharacters; ++i) name += kNameCharacters[pick(random)];
    std::error_code error;
    const fs::path dir = parent / name;
    if (fs::create_directory(dir, error)) return dir;
    if (error && error != std::errc::file_exists) RaiseFault(FaultOf(error), DosOperation::kCreate);
  }
  RaiseError(ErrorNumber::kTooManyFiles);
}

void HostFiles::MakeDirectory(const fs::path& dir) const {
  std::error_code error;
  if (fs::create_directory(dir, error)) return;
  if (!error) RaiseError(ErrorNumber::kFileAlreadyExists);
  RaiseFault(FaultOf(error), DosOperation::kCreate);
}

void HostFiles::WriteNewFile(const fs::path& file, std::string_view bytes) const {
  std::error_code error;
  if (fs::exists(file, error)) RaiseError(ErrorNumber::kFileAlreadyExists);
  std::ofstream out(file, std::ios::binary);
  if (!out) RaiseError(ErrorNumber::kPathFileAccessError);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) RaiseError(ErrorNumber::kDiskFull);
}

void HostFiles::SyncContents(const fs::path&) const {}

void HostFiles::SyncDirectory(const fs::path&) const {}

void HostFiles::Rename(const fs::path& from, const fs::path& to) const {
  std::error_code error;
  if (fs::exists(to, error)) RaiseError(ErrorNumber::kFileAlreadyExists);
  fs::rename(from, to, error);
  if (error) RaiseFault(FaultOf(error), DosOperation::kCreate);
}

void HostFiles::RemoveDirectory(const fs::path& dir) const {
  std::error_code error;
  fs::remove_all(dir, error);
  if (error) RaiseFault(FaultOf(error), DosOperation::kDelete);
}

}  // namespace mirvadex::platform
