// The POSIX host files with writes that fail on cue: a disk that fills up
// after so many bytes of a file, or a file system that keeps no modes.
#pragma once

#include <cerrno>
#include <cstddef>
#include <map>
#include <memory>

#include "platform/dos/posix/posix_files.h"

namespace mirvadex::test_support {

struct WriteFailure {
  std::size_t after_bytes = 0;  // of each file, before its writes fail
  int host_errno = 0;           // the writes' error
  int mode_errno = 0;           // the mode copy's error, 0 for none
};

class FailingFiles final : public platform::PosixHostFiles {
 public:
  explicit FailingFiles(WriteFailure failure) : failure_(failure) {}

 protected:
  ssize_t WriteSome(int fd, const char* data, std::size_t size) const override {
    std::size_t& written = written_[fd];
    if (written >= failure_.after_bytes) {
      errno = failure_.host_errno;
      return -1;
    }
    if (size > failure_.after_bytes - written) size = failure_.after_bytes - written;
    const ssize_t wrote = PosixHostFiles::WriteSome(fd, data, size);
    if (wrote > 0) written += static_cast<std::size_t>(wrote);
    return wrote;
  }
  int ChangeMode(int fd, mode_t mode) const override {
    if (failure_.mode_errno == 0) return PosixHostFiles::ChangeMode(fd, mode);
    errno = failure_.mode_errno;
    return -1;
  }

 private:
  WriteFailure failure_;
  mutable std::map<int, std::size_t> written_;  // by descriptor
};

// A Dos whose files are written as `failure` says.
inline std::unique_ptr<platform::HostFiles> FailWrites(WriteFailure failure) {
  return std::make_unique<FailingFiles>(failure);
}

}  // namespace mirvadex::test_support
