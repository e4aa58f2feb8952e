// The Linux read: getdents64 into a large buffer on the directory's own
// descriptor, statx asking for no more than the listing shows (fstatat for
// kernels and sandboxes without it), the processors of this process's
// affinity mask.
#if MIRVADEX_DIR_READ_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/dos/posix/dir_read.h"

namespace mirvadex::platform::dos {

namespace {

constexpr std::size_t kReadBufferSize = 128 * 1024;

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];  // NUL-terminated, as long as d_reclen allows
};

bool NeverListed(unsigned char type) {
  return type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK;
}

}  // namespace

struct DirectoryNames::State {
  int fd;
  std::vector<char> buffer = std::vector<char>(kReadBufferSize);
  long got = 0;
  long at = 0;
};

// From the first entry, also on a descriptor read before.
DirectoryNames::DirectoryNames(int dir_fd) : state_(std::make_unique<State>(State{dir_fd})) {
  if (::lseek(dir_fd, 0, SEEK_SET) < 0) error_ = errno;
}

DirectoryNames::~DirectoryNames() = default;

bool DirectoryNames::Next(std::string_view& name, bool& never_listed) {
  if (error_ != 0) return false;
  State& s = *state_;
  while (s.at >= s.got) {
    s.got = ::syscall(SYS_getdents64, s.fd, s.buffer.data(), s.buffer.size());
    s.at = 0;
    if (s.got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      s.got = 0;
      return false;
    }
    if (s.got == 0) return false;
  }
  const auto* dirent = reinterpret_cast<const LinuxDirent64*>(s.buffer.data() + s.at);
  s.at += dirent->d_reclen;
  name = dirent->d_name;
  never_listed = NeverListed(dirent->d_type);
  return true;
}

bool StatEntryAt(int dir_fd, const char* host_name, EntryStat& stat) {
  static std::atomic<bool> has_statx{true};
  if (has_statx.load(std::memory_order_relaxed)) {
    struct statx st;  // filled in whole by a statx that succeeds
    if (::statx(dir_fd, host_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &st) == 0) {
      stat = {st.stx_mode, st.stx_size, st.stx_mtime.tv_sec};
      return true;
    }
    if (errno != ENOSYS) return false;
    has_statx.store(false, std::memory_order_relaxed);
  }
  struct stat st {};
  if (::fstatat(dir_fd, host_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  stat = {st.st_mode, static_cast<std::uint64_t>(st.st_size), st.st_mtime};
  return true;
}

unsigned ProcessorsAvailable() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  const int count = CPU_COUNT(&cpus);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace mirvadex::platform::dos

#endif
