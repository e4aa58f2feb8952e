// What the POSIX directory scan asks of the host's reading of a directory:
// its entries' names, one entry's stat, and how many threads may stat at
// once. dir_read_linux.cpp reads with getdents64 and statx, dir_read_posix.cpp
// with readdir and fstatat only; the build takes one (MIRVADEX_DIR_READ).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string_view>

namespace mirvadex::platform::dos {

// The entries of a directory open on a descriptor, in the order the file
// system gives them, "." and ".." among them; from the first, also when the
// descriptor was read before.
class DirectoryNames {
 public:
  explicit DirectoryNames(int dir_fd);
  ~DirectoryNames();
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;

  // The next entry's name, valid until the next call, and whether the read
  // already knows it for something dir never lists (a FIFO, a device, a
  // socket). False at the end, or when the read failed: error() says which.
  bool Next(std::string_view& name, bool& never_listed);
  // The host error of a read that stopped short, 0 when it reached the end.
  int error() const { return error_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  int error_ = 0;
};

struct EntryStat {
  mode_t mode = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

// The entry itself (a link is not followed), relative to the open
// directory; false when it cannot be had. Safe to call from several threads.
bool StatEntryAt(int dir_fd, const char* host_name, EntryStat& stat);

// How many processors this process may run on, at least 1.
unsigned ProcessorsAvailable();

}  // namespace mirvadex::platform::dos
