#include "batch/set_progress.h"

#include <string>
#include <string_view>

#include "batch/file_formats.h"
#include "platform/dos/file_facts.h"

namespace mirvadex::batch {

EntryLook LookAt(const platform::Dos& dos, std::string_view path, std::string_view bytes) {
  using Kind = platform::FileFacts::Kind;
  // One byte more than it should hold: a longer file shows as one.
  const platform::FileFacts facts = platform::Examine(dos, path, bytes.size() + 1);
  if (facts.link) return EntryLook::kLink;
  switch (facts.kind) {
    case Kind::kFile:
      if (!facts.readable) return EntryLook::kNotPlain;
      return facts.head == bytes ? EntryLook::kOurs : EntryLook::kOtherBytes;
    case Kind::kDirectory:
      return EntryLook::kDirectory;
    case Kind::kOther:
      return EntryLook::kNotPlain;
    case Kind::kMissing:
    case Kind::kNoDirectory:
    case Kind::kNoDrive:
    case Kind::kBadName:
      break;
  }
  return EntryLook::kNone;
}

}  // namespace mirvadex::batch
