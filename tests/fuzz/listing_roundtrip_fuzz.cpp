// The built-in dir's listing read back by the drawing list's read loop, for
// arbitrary directories and entries: the two header lines, then one base name
// for every file in listing order (directories and "." entries skipped), then
// the summary line; and error 62 when nothing matched. A listing with entries
// is of a directory that exists, whose path is made of DOS names; one without
// is perhaps of a directory that is not there, whose header shows what was
// typed: any characters the line editor can give. Or the same with
// subfolders, read back by the reader of dir /S.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch/listing_reader.h"
#include "batch/variables.h"
#include "fuzz/typed_text.h"
#include "platform/dos/dir_listing.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_names.h"
#include "platform/run_time_error.h"
#include "support/memory_file.h"

namespace {

using mirvadex::platform::MemoryInputFile;

using mirvadex::platform::dos::ListingEntry;

void Require(bool holds) {
  if (!holds) std::abort();
}

// A character of a name DOS stores, as the listing shows it (upper case).
char NameChar(FuzzedDataProvider& in) {
  static constexpr std::string_view kAscii = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
  if (in.ConsumeBool()) return static_cast<char>(in.ConsumeIntegralInRange<int>(0x80, 0xFF));
  return kAscii[in.ConsumeIntegralInRange<std::size_t>(0, kAscii.size() - 1)];
}

std::string Name(FuzzedDataProvider& in) {
  std::string name(in.ConsumeIntegralInRange<std::size_t>(1, 8), ' ');
  for (char& c : name) c = NameChar(in);
  const auto extension = in.ConsumeIntegralInRange<std::size_t>(0, 3);
  if (extension > 0) name += '.';
  for (std::size_t i = 0; i < extension; ++i) name += NameChar(in);
  return name;
}

using mirvadex::fuzz::TypedText;

ListingEntry Entry(FuzzedDataProvider& in) {
  ListingEntry entry;
  entry.name = Name(in);
  entry.directory = in.ConsumeBool();
  entry.size = in.ConsumeIntegral<std::uintmax_t>();
  entry.modified.tm_year = in.ConsumeIntegralInRange(80, 207);
  entry.modified.tm_mon = in.ConsumeIntegralInRange(0, 11);
  entry.modified.tm_mday = in.ConsumeIntegralInRange(1, 31);
  entry.modified.tm_hour = in.ConsumeIntegralInRange(0, 23);
  entry.modified.tm_min = in.ConsumeIntegralInRange(0, 59);
  return entry;
}

// A listing with subfolders in the layout of dir /S: folders below the top,
// each with its entries and summary, then the totals; read back, every file
// is its folder below the top and its base name.
void CheckSubfolders(FuzzedDataProvider& in) {
  namespace dos = mirvadex::platform::dos;
  const char drive = static_cast<char>('A' + in.ConsumeIntegralInRange(0, 25));
  std::vector<std::string> top(in.ConsumeIntegralInRange<std::size_t>(0, 3));
  for (auto& component : top) component = Name(in);
  std::string text = dos::VolumeHeader(drive);
  std::vector<std::string> drawings;
  std::size_t listed = 0;
  for (int folders = in.ConsumeIntegralInRange(1, 5); folders > 0; --folders) {
    std::vector<std::string> path = top;
    std::string below;
    for (std::size_t depth = in.ConsumeIntegralInRange<std::size_t>(0, 3); depth > 0; --depth) {
      path.push_back(Name(in));
      below += path.back() + "\\";
    }
    const int entries = in.ConsumeIntegralInRange(1, 10);
    text += dos::DirectoryHeader(drive, dos::JoinAbsolute(path));
    for (int n = entries; n > 0; --n) {
      const ListingEntry entry = Entry(in);
      text += dos::EntryLine(entry) + "\r\n";
      if (!entry.directory) drawings.push_back(below + entry.name.substr(0, entry.name.find('.')));
    }
    text +=
        dos::FolderSummary(static_cast<std::size_t>(entries), in.ConsumeIntegral<std::uintmax_t>()) + "\r\n";
    listed += static_cast<std::size_t>(entries);
  }
  text +=
      dos::TotalsSummary(listed, in.ConsumeIntegral<std::uintmax_t>(), in.ConsumeIntegral<std::uintmax_t>());
  MemoryInputFile file(text);
  Require(mirvadex::batch::ReadDrawingTree(file, top.size()) == drawings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    CheckSubfolders(in);
    return 0;
  }
  mirvadex::platform::dos::Listing listing;
  listing.drive = static_cast<char>('A' + in.ConsumeIntegralInRange(0, 25));
  listing.bytes_free = in.ConsumeIntegral<std::uintmax_t>();
  const int entries = in.ConsumeIntegralInRange(0, 40);
  if (entries == 0) {
    listing.directory = "\\" + mirvadex::platform::UpperCase(TypedText(in));
  } else {
    std::vector<std::string> components(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (auto& component : components) component = Name(in);
    listing.directory = mirvadex::platform::dos::JoinAbsolute(components);
  }
  std::vector<std::string> drawings;
  for (int n = entries; n > 0; --n) {
    listing.entries.push_back(Entry(in));
    if (!listing.entries.back().directory) {
      drawings.push_back(listing.entries.back().name.substr(0, listing.entries.back().name.find('.')));
    }
  }
  const std::string text = mirvadex::platform::dos::FormatListing(listing);

  MemoryInputFile file(text);
  std::vector<std::string> names;
  try {
    names = mirvadex::batch::ReadDrawingList(file);
  } catch (const mirvadex::platform::RunTimeError& e) {
    Require(e.number() == mirvadex::platform::ErrorNumber::kInputPastEndOfFile && listing.entries.empty());
    return 0;
  }
  Require(!listing.entries.empty());
  Require(names == drawings);
  return 0;
}
