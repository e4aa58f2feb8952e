// The physical floor of a drawing list: read a directory with getdents64,
// statx every entry, and write a file of a given size. Whatever builds a
// listing of names, sizes and dates and writes a script from it does at least
// this much.
//
//   stat_floor DIRECTORY OUTPUT BYTES
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];  // NUL-terminated, as long as d_reclen allows
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: stat_floor DIRECTORY OUTPUT BYTES\n");
    return 2;
  }
  const int dir = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(1 << 16);
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;  // kept, so the stats cannot be left out
  for (;;) {
    const long got = ::syscall(SYS_getdents64, dir, buffer.data(), buffer.size());
    if (got < 0) {
      std::perror("getdents64");
      return 1;
    }
    if (got == 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      struct statx st {};
      if (::statx(dir, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &st) == 0) {
        bytes += st.stx_size + static_cast<std::uint64_t>(st.stx_mtime.tv_sec);
        ++entries;
      }
    }
  }
  ::close(dir);

  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::size_t left = std::strtoull(argv[3], nullptr, 10);
  std::memset(buffer.data(), 'x', buffer.size());
  while (left > 0) {
    const std::size_t chunk = left < buffer.size() ? left : buffer.size();
    if (!WriteAll(out, buffer.data(), chunk)) {
      std::perror(argv[2]);
      return 1;
    }
    left -= chunk;
  }
  ::close(out);
  return entries + bytes == 0 ? 1 : 0;
}
