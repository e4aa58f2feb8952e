// Bytes held in memory and handed out a block at a time, as the host's files
// are read: for what reads files in blocks, with block boundaries anywhere.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "platform/dos/host_files.h"

namespace mirvadex::platform {

class BlockInputFile final : public BufferedInputFile {
 public:
  // `block` bytes a read at the most (the whole buffer when 0).
  explicit BlockInputFile(std::string bytes, std::size_t block = 0)
      : bytes_(std::move(bytes)), block_(block) {}

 private:
  std::size_t ReadBlock(std::span<char> buffer) override {
    std::size_t count = std::min(buffer.size(), bytes_.size() - at_);
    if (block_ != 0) count = std::min(count, block_);
    std::copy_n(bytes_.data() + at_, count, buffer.data());
    at_ += count;
    return count;
  }

  std::string bytes_;
  std::size_t block_;
  std::size_t at_ = 0;
};

}  // namespace mirvadex::platform
