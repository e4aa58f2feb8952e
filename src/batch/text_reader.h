// A text file read line by line the way DOS and the programs it starts read
// one: the text ends at the physical end or at the first Ctrl-Z, and a line
// longer than any DOS program reads ends the reading there. Holds one line
// at a time, so a file of any size costs the same memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/host_files.h"

namespace mirvadex::batch {

class DosTextReader {
 public:
  // No line the script writer writes is longer than the line editor's answer
  // of 255 characters (a DOS path is at most 127), and a DOS program's input
  // line holds no more: a longer line is no line a batch run can use, and
  // reading stops there instead of gathering it.
  static constexpr std::size_t kLongestLine = 255;
  // How far past the first Ctrl-Z the reader looks for text that DOS would
  // leave unread. DOS editors end a file with one Ctrl-Z, old ones pad its
  // last record with them; text a user typed after one shows at once.
  static constexpr std::size_t kLookPastCtrlZ = 64 * 1024;

  enum class Stop {
    kReading,   // not at the end yet
    kEnd,       // the physical end
    kCtrlZ,     // the first Ctrl-Z
    kLongLine,  // a line longer than kLongestLine
  };

  explicit DosTextReader(platform::InputFile& file) : file_(file) {}

  // The next line without its line end (CR LF, or a lone LF), or nothing at
  // the end of the text. A last line without a line end counts when it holds
  // anything. Valid until the next call.
  std::optional<std::string_view> Next();

  // The number (from 1) of the line last given.
  int line_number() const { return line_number_; }
  // Why the text ended; kReading before Next() has given nothing.
  Stop stop() const { return stop_; }
  // The line the text ended in: the line holding the Ctrl-Z, or the long one.
  int stop_line() const { return stop_line_; }
  // After a Ctrl-Z: whether anything but line ends, blanks and more Ctrl-Zs
  // follows it, text that DOS never reads.
  bool text_after_ctrl_z() const { return text_after_ctrl_z_; }
  // Whether the text ended before the file did in a way that drops text:
  // a long line, or a Ctrl-Z with text after it.
  bool cut_short() const { return stop_ == Stop::kLongLine || (stop_ == Stop::kCtrlZ && text_after_ctrl_z_); }

 private:
  void End(Stop why);
  void LookPastCtrlZ();

  platform::InputFile& file_;
  std::string line_;
  int line_number_ = 0;
  Stop stop_ = Stop::kReading;
  int stop_line_ = 0;
  bool text_after_ctrl_z_ = false;
};

}  // namespace mirvadex::batch
