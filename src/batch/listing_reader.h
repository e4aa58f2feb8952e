// Reads the directory listing back item by item, by the field rules of the
// interpreter's sequential input: commas and line ends separate items, double
// quotes protect them, and a Ctrl-Z ends the file.
#pragma once

#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace mirvadex::batch {

class ListingReader {
 public:
  explicit ListingReader(platform::InputFile& file) : file_(file) {}

  // The next item. Error 62 when the end comes before anything but blanks.
  std::string ReadItem();
  // Looks ahead without taking anything: true when only the physical end or a
  // Ctrl-Z is left.
  bool AtEnd();

 private:
  // Byte access that treats a Ctrl-Z as the end, so nothing after it is read.
  int Peek();
  int Get();
  void TakeLineEnd();  // after a CR: its LF, if one follows
  std::string ReadQuoted();
  std::string ReadPlain();

  platform::InputFile& file_;
};

// The drawing names of a listing. Every item that is not empty, not a "."
// entry and not a "<DIR>" entry is kept as its first eight characters without
// trailing blanks, until the file ends after an item; of those, the first two
// are the header lines and the last is the summary line, and the rest are the
// drawings. Error 62 when a read meets the end: an empty listing, or one whose
// last line is blank (how a pattern without matches shows), "." or "<DIR>".
std::vector<std::string> ReadDrawingList(platform::InputFile& file);

}  // namespace mirvadex::batch
