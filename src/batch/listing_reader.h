// Reads the directory listing back item by item, by the field rules of the
// interpreter's sequential input: commas and line ends separate items, double
// quotes protect them, and a Ctrl-Z ends the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace mirvadex::batch {

// The bytes come from what the file holds in memory, many at a time; after
// each call the file has given up exactly the bytes the item took.
class ListingReader {
 public:
  explicit ListingReader(platform::InputFile& file) : file_(file) {}

  // The next item. Error 62 when the end comes before anything but blanks.
  std::string ReadItem();
  // The same into `item`, whose room is used again.
  void ReadItem(std::string& item);
  // Looks ahead without taking anything: true when only the physical end or a
  // Ctrl-Z is left.
  bool AtEnd();

 private:
  static constexpr int kEnd = -1;
  static constexpr int kCtrlZ = 26;

  // Byte access that treats a Ctrl-Z as the end, so nothing after it is read.
  int Peek() {
    if (next_ == window_.size() && !Refill()) return kEnd;
    const auto c = static_cast<unsigned char>(window_[next_]);
    return c == kCtrlZ ? kEnd : c;
  }
  int Get() {
    const int c = Peek();
    if (c != kEnd) ++next_;
    return c;
  }
  bool Refill();
  void GiveBack();     // hands the file the bytes taken so far
  void TakeLineEnd();  // after a CR: its LF, if one follows
  void ReadQuoted(std::string& item);
  void ReadPlain(std::string& item);
  void TakeOrdinary(std::string& item);  // the bytes at hand up to one ReadPlain must look at

  platform::InputFile& file_;
  std::string_view window_;  // the file's bytes at hand; [0, next_) taken
  std::size_t next_ = 0;
};

// The drawing names of a listing. Every item that is not empty, not a "."
// entry and not a "<DIR>" entry is kept as its first eight characters without
// trailing blanks, until the file ends after an item; of those, the first two
// are the header lines and the last is the summary line, and the rest are the
// drawings. Error 62 when a read meets the end: an empty listing, or one whose
// last line is blank (how a pattern without matches shows), "." or "<DIR>".
std::vector<std::string> ReadDrawingList(platform::InputFile& file);

// The drawings of a listing with subfolders (the layout of dir /S), each as
// its path below the listed directory, "JOB1\SITE\PLAN2": the folder from
// the "Directory of" header above it without the first `top_depth` folders
// (those of the listed directory itself), then the base name. What comes
// before the first header (the volume lines), the headers, the folders'
// summaries and what follows "Total files listed:" are no drawings. The same item rules and error 62 as
// ReadDrawingList; 62 also for a listing that ends before its totals.
std::vector<std::string> ReadDrawingTree(platform::InputFile& file, std::size_t top_depth);

}  // namespace mirvadex::batch
