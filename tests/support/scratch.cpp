#include "support/scratch.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/dos/host_files.h"
#include "platform/text.h"

namespace mirvadex::test_support {

namespace fs = std::filesystem;

namespace {

std::string Utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::vector<std::string> SplitPath(std::string_view rel) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : rel) {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// A path below `root` as UTF-8 with "/".
std::string Below(const fs::path& root, const fs::path& path) {
  const std::u8string text = fs::relative(path, root).generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

fs::path MakeScratchDirectory(std::string_view prefix) {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = base / (std::string(prefix) + "-" + std::to_string(random()));
    // create_directory is false for a directory that was there already.
    if (fs::create_directory(path)) return path;
  }
  throw std::runtime_error("no fresh scratch directory under " + base.string());
}

void RemoveScratchDirectory(const fs::path& path) noexcept {
  if (path.empty()) return;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path, ec);
}

fs::path ScratchDrive::At(std::string_view rel) const {
  fs::path path = root();
  for (const auto& part : SplitPath(rel)) path /= platform::Utf8Path(part);
  return path;
}

void ScratchDrive::MakeDir(std::string_view rel) const { fs::create_directories(At(rel)); }

void ScratchDrive::WriteFile(std::string_view rel, std::string_view bytes) const {
  const fs::path path = At(rel);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + Utf8Of(path));
}

std::optional<fs::path> ScratchDrive::Find(std::string_view rel) const {
  fs::path path = root();
  for (const auto& part : SplitPath(rel)) {
    std::error_code ec;
    if (fs::exists(path / platform::Utf8Path(part), ec)) {
      path /= platform::Utf8Path(part);
      continue;
    }
    std::optional<fs::path> match;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
      if (platform::EqualIgnoringCase(Utf8Of(entry.path().filename()), part)) match = entry.path();
    }
    if (!match) return std::nullopt;
    path = *match;
  }
  return path;
}

std::optional<std::string> ScratchDrive::ReadFile(std::string_view rel) const {
  const auto path = Find(rel);
  if (!path || !fs::is_regular_file(*path)) return std::nullopt;
  return ReadWhole(*path);
}

void ScratchDrive::SetMtime(std::string_view rel, std::time_t when) const {
  const auto path = Find(rel);
  if (!path) throw std::runtime_error("no such file " + std::string(rel));
  fs::last_write_time(*path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
}

void ScratchDrive::SetReadOnly(std::string_view rel) const {
  const auto path = Find(rel);
  if (!path) throw std::runtime_error("no such file " + std::string(rel));
  fs::permissions(*path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

std::vector<std::string> ScratchDrive::Listing() const {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    if (entry.is_regular_file()) files.push_back(Below(root(), entry.path()));
  }
  std::ranges::sort(files);
  return files;
}

std::map<std::string, std::string> ScratchDrive::Snapshot() const {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root())) {
    entries[Below(root(), entry.path())] = entry.is_regular_file() ? ReadWhole(entry.path()) : "<dir>";
  }
  return entries;
}

}  // namespace mirvadex::test_support
