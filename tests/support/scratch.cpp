#include "support/scratch.h"

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mirvadex::test_support {

namespace fs = std::filesystem;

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

}  // namespace mirvadex::test_support
