// The plain POSIX read, for every host without the Linux calls (macOS, the
// BSDs): readdir on a copy of the directory's descriptor, fstatat, and the
// processors the standard library reports.
#if !MIRVADEX_DIR_READ_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/dos/posix/dir_read.h"

namespace mirvadex::platform::dos {

namespace {

// What d_type tells where the host has it; nothing otherwise, and the stat
// decides.
template <typename Entry>
bool NeverListed(const Entry& entry) {
  if constexpr (requires { entry.d_type; }) {
#if defined(DT_FIFO) && defined(DT_CHR) && defined(DT_BLK) && defined(DT_SOCK)
    const auto type = entry.d_type;
    return type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK;
#endif
  }
  return false;
}

}  // namespace

struct DirectoryNames::State {
  DIR* dir = nullptr;
  ~State() {
    if (dir != nullptr) ::closedir(dir);
  }
};

// fdopendir takes the descriptor it is given, so it is given a copy: the
// caller's stays open for the stats.
DirectoryNames::DirectoryNames(int dir_fd) : state_(std::make_unique<State>()) {
  const int copy = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    error_ = errno;
    return;
  }
  state_->dir = ::fdopendir(copy);
  if (state_->dir == nullptr) {
    error_ = errno;
    ::close(copy);
    return;
  }
  ::rewinddir(state_->dir);  // from the first entry, also on a descriptor read before
}

DirectoryNames::~DirectoryNames() = default;

bool DirectoryNames::Next(std::string_view& name, bool& never_listed) {
  if (state_->dir == nullptr) return false;
  errno = 0;
  const dirent* entry = ::readdir(state_->dir);
  if (entry == nullptr) {
    error_ = errno;
    return false;
  }
  name = entry->d_name;
  never_listed = NeverListed(*entry);
  return true;
}

bool StatEntryAt(int dir_fd, const char* host_name, EntryStat& stat) {
  struct stat st {};
  if (::fstatat(dir_fd, host_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  stat = {st.st_mode, static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)};
  return true;
}

unsigned ProcessorsAvailable() {
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

}  // namespace mirvadex::platform::dos

#endif
