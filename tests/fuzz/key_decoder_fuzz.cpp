// The key decoder over arbitrary terminal input: pasted junk, broken escape
// sequences, invalid UTF-8. It never gives more keys than bytes, holds nothing
// back once the Esc wait has expired, and the keys do not depend on where the
// terminal's reads split the bytes (within the length of any real sequence,
// past which an unfinished sequence is skipped by design).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/terminal/key_decoder.h"

namespace {

using mirvadex::platform::Key;
using mirvadex::platform::terminal::KeyDecoder;

// The decoder's own bound on a sequence that is still arriving.
constexpr std::size_t kLongestSequence = 48;

void Require(bool holds) {
  if (!holds) std::abort();
}

std::vector<Key> Decode(std::string_view bytes, std::size_t split) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes.substr(0, split), keys);
  Require(keys.size() <= split);
  decoder.Feed(bytes.substr(split), keys);
  decoder.Expire(keys);
  Require(!decoder.waiting());
  Require(keys.size() <= bytes.size());
  Require(static_cast<std::size_t>(decoder.TakeDropped()) <= bytes.size());
  for (const Key& key : keys) Require(key.ch == 0 || key.scan == 0);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the input is split in two reads.
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  const std::vector<Key> whole = Decode(bytes, bytes.size());
  const std::vector<Key> parts = Decode(bytes, split);
  if (bytes.size() <= kLongestSequence || bytes.find('\x1b') == std::string_view::npos) {
    Require(whole == parts);
  }

  // A decoder that was cleared starts afresh, as after a key buffer flush.
  KeyDecoder decoder;
  std::vector<Key> keys;
  decoder.Feed(bytes, keys);
  decoder.Clear();
  keys.clear();
  decoder.Feed("a", keys);
  Require(keys.size() == 1 && keys[0] == Key::Char('a'));
  return 0;
}
