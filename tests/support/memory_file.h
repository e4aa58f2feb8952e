// A file held in memory, read like a file on a drive: for the tests, the
// fuzz targets and the benchmarks of what reads files.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "platform/dos/dos.h"

namespace mirvadex::platform {

class MemoryInputFile : public InputFile {
 public:
  explicit MemoryInputFile(std::string bytes) : bytes_(std::move(bytes)) {}
  int Peek() override { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1; }
  int Get() override {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
  }
  // How far the file has been read.
  std::size_t position() const { return pos_; }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

}  // namespace mirvadex::platform
