#include "batch/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/memory_file.h"

namespace mirvadex::batch {
namespace {

using Stop = DosTextReader::Stop;

// A file handed out a few bytes at a time, so that lines, line ends and
// Ctrl-Zs fall across the reads.
class TrickleFile : public platform::BufferedInputFile {
 public:
  TrickleFile(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}

 private:
  std::size_t ReadBlock(std::span<char> buffer) override {
    const std::size_t n = std::min({step_, buffer.size(), bytes_.size() - at_});
    std::memcpy(buffer.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::string bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

// 2 GiB of zeros, as a sparse file reads, without holding them.
class ZerosFile : public platform::BufferedInputFile {
 public:
  static constexpr std::uint64_t kSize = std::uint64_t{2} << 30;
  std::uint64_t handed_out() const { return handed_out_; }

 private:
  std::size_t ReadBlock(std::span<char> buffer) override {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kSize - handed_out_));
    std::fill_n(buffer.data(), n, '\0');
    handed_out_ += n;
    return n;
  }
  std::uint64_t handed_out_ = 0;
};

struct Read {
  std::vector<std::string> lines;
  Stop stop;
  int stop_line;
  bool text_after;
};

Read ReadAll(platform::InputFile& file, std::size_t longest = DosTextReader::kLongestLine,
             DosTextReader::LongLine long_line = DosTextReader::LongLine::kEndsText) {
  DosTextReader reader(file, longest, long_line);
  Read read;
  while (const auto line = reader.Next()) read.lines.emplace_back(*line);
  EXPECT_FALSE(reader.Next()) << "a line after the end";
  read.stop = reader.stop();
  read.stop_line = reader.stop_line();
  read.text_after = reader.text_after_ctrl_z();
  return read;
}

TEST(DosTextReader, ReadsAsDos) {
  const std::string longest(DosTextReader::kLongestLine, 'x');
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
    Stop stop;
    int stop_line;
    bool text_after = false;
  };
  for (const Case& c : {
           Case{"CR LF and lone LF", "a\r\nb\nc\r\n", {"a", "b", "c"}, Stop::kEnd, 4},
           Case{"last line without its end", "a\r\nb", {"a", "b"}, Stop::kEnd, 2},
           Case{"blank lines kept", "a\r\n\r\n\r\n", {"a", "", ""}, Stop::kEnd, 4},
           Case{"empty", "", {}, Stop::kEnd, 1},
           Case{"a CR inside a line stays", "a\rb\r\n", {"a\rb"}, Stop::kEnd, 2},
           Case{"a lone CR after the last line", "a\r\n\r", {"a", ""}, Stop::kEnd, 2},
           Case{"trailing Ctrl-Z", "a\r\n0\r\n\x1a", {"a", "0"}, Stop::kCtrlZ, 3},
           Case{"Ctrl-Z after the last line", "a\r\n0\x1a", {"a", "0"}, Stop::kCtrlZ, 2},
           Case{"records padded with Ctrl-Z", "0\r\n\x1a\x1a\x1a\r\n  ", {"0"}, Stop::kCtrlZ, 2},
           Case{"text after the Ctrl-Z",
                "a\r\n\x1a"
                "b\r\n",
                {"a"},
                Stop::kCtrlZ,
                2,
                true},
           Case{"Ctrl-Z inside a line",
                "a\r\nEN\x1a"
                "D\r\n",
                {"a", "EN"},
                Stop::kCtrlZ,
                2,
                true},
           Case{"the longest line", longest + "\r\n", {longest}, Stop::kEnd, 2},
           Case{"the longest line, unended", "a\n" + longest, {"a", longest}, Stop::kEnd, 2},
           Case{"one character more", "a\n" + longest + "x\r\nb\r\n", {"a"}, Stop::kLongLine, 2},
           Case{"one more, unended", longest + "x", {}, Stop::kLongLine, 1},
           Case{"one more before a Ctrl-Z", longest + "x\x1a", {}, Stop::kLongLine, 1},
       }) {
    for (const std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(c.name + ", read " + (step == 0 ? "byte by byte" : std::to_string(step) + " at a time"));
      std::unique_ptr<platform::InputFile> file;
      if (step == 0) {
        file = std::make_unique<platform::MemoryInputFile>(c.bytes);
      } else {
        file = std::make_unique<TrickleFile>(c.bytes, step);
      }
      const Read read = ReadAll(*file);
      EXPECT_EQ(read.lines, c.lines);
      EXPECT_EQ(read.stop, c.stop);
      EXPECT_EQ(read.stop_line, c.stop_line);
      EXPECT_EQ(read.text_after, c.text_after);
    }
  }
}

// Read as COMMAND.COM runs a batch file: a line's first characters, the rest
// of it dropped, and the next line read after it.
TEST(DosTextReader, CutsALongBatchLine) {
  constexpr std::size_t kLongest = 127;
  const std::string longest(kLongest, 'x');
  const std::string dropped(DosTextReader::kLookIntoDropped, 'y');
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
    Stop stop = Stop::kEnd;
  };
  for (const Case& c : {
           Case{"the longest line", longest + "\r\nb\r\n", {longest, "b"}},
           Case{"one character more", longest + "z\r\nb\r\n", {longest, "b"}},
           Case{"a CR where the cut falls", longest + "\r\r\nb", {longest, "b"}},
           Case{"cut, unended", "a\n" + longest + "zz", {"a", longest}},
           Case{"cut before a Ctrl-Z", longest + "zz\x1a", {longest}, Stop::kCtrlZ},
           Case{"as much dropped as the reader looks at", longest + dropped + "\r\nb", {longest, "b"}},
           Case{"more than that", "a\r\n" + longest + dropped + "z\r\nb", {"a"}, Stop::kLongLine},
       }) {
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(c.name + ", read " + std::to_string(step) + " at a time");
      TrickleFile file(c.bytes, step);
      const Read read = ReadAll(file, kLongest, DosTextReader::LongLine::kCut);
      EXPECT_EQ(read.lines, c.lines);
      EXPECT_EQ(read.stop, c.stop);
    }
  }
}

TEST(DosTextReader, StopsEarlyInAHugeFile) {
  ZerosFile zeros;
  const Read read = ReadAll(zeros);
  EXPECT_TRUE(read.lines.empty());
  EXPECT_EQ(read.stop, Stop::kLongLine);
  EXPECT_EQ(read.stop_line, 1);
  EXPECT_LE(zeros.handed_out(), 64u * 1024) << "read on past the first long line";
  ZerosFile batch_zeros;
  EXPECT_EQ(ReadAll(batch_zeros, 127, DosTextReader::LongLine::kCut).stop, Stop::kLongLine);
  EXPECT_LE(batch_zeros.handed_out(), 2 * DosTextReader::kLookIntoDropped) << "read on past the long line";

  // Past a Ctrl-Z it looks only so far for text DOS leaves unread.
  std::string padded = "0\r\n\x1a";
  padded.append(DosTextReader::kLookIntoDropped, '\x1a');
  padded += "text";
  platform::MemoryInputFile file(padded);
  const Read after = ReadAll(file);
  EXPECT_EQ(after.stop, Stop::kCtrlZ);
  EXPECT_FALSE(after.text_after);
  EXPECT_LE(file.position(), 4 + DosTextReader::kLookIntoDropped);
}

}  // namespace
}  // namespace mirvadex::batch
