// A text file read line by line the way DOS and the programs it starts read
// one: the text ends at the physical end or at the first Ctrl-Z, and a line
// longer than any DOS program reads ends the reading there, or, read as the
// command interpreter reads a batch file, is cut to the characters it runs.
// Holds one line at a time, so a file of any size costs the same memory.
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
  // How far the reader looks into what DOS leaves unread: past the first
  // Ctrl-Z, for text there, and into a batch line past the characters the
  // command interpreter runs. DOS editors end a file with one Ctrl-Z, old
  // ones pad its last record with them; text a user typed after one shows
  // at once. A batch line longer than that is no line of a batch file, and
  // the reading ends there.
  static constexpr std::size_t kLookIntoDropped = 64 * 1024;
  // What may stand after a file's closing Ctrl-Z without being text: line
  // ends, blanks, more Ctrl-Zs and the zeros some programs pad records with.
  static constexpr std::string_view kPadding{"\r\n\x1a \t\0", 6};

  // What becomes of a line longer than the reader takes.
  enum class LongLine {
    kEndsText,  // the text ends there (a program's input line)
    kCut,       // its first characters are the line, the rest is dropped (a batch line)
  };

  enum class Stop {
    kReading,   // not at the end yet
    kEnd,       // the physical end
    kCtrlZ,     // the first Ctrl-Z
    kLongLine,  // a line longer than the reader takes, when that ends the text
  };

  explicit DosTextReader(platform::InputFile& file, std::size_t longest = kLongestLine,
                         LongLine long_line = LongLine::kEndsText)
      : file_(file), longest_(longest), long_line_(long_line) {}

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
  // a line too long to take, or a Ctrl-Z with text after it.
  bool cut_short() const { return stop_ == Stop::kLongLine || (stop_ == Stop::kCtrlZ && text_after_ctrl_z_); }

 private:
  void End(Stop why);
  void LookPastCtrlZ();
  // Whether the line is too long, once its end is known; cuts it when the
  // reader cuts long lines.
  bool TooLong();

  platform::InputFile& file_;
  std::size_t longest_;
  LongLine long_line_;
  std::string line_;
  std::size_t dropped_ = 0;  // how many of the line's bytes past longest_ were dropped
  int line_number_ = 0;
  Stop stop_ = Stop::kReading;
  int stop_line_ = 0;
  bool text_after_ctrl_z_ = false;
};

}  // namespace mirvadex::batch
