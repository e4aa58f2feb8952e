// Turns the bytes a terminal sends in raw mode into PC keys: characters in
// code page 437, extended keys by their PC scan codes, Ctrl-Break as 0x0000.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace mirvadex::platform::terminal {

class KeyDecoder {
 public:
  // Decodes `bytes` after whatever was held back; complete keys are appended
  // to `keys` in the order typed.
  void Feed(std::string_view bytes, std::vector<Key>& keys);

  // Whether bytes are held back because they may begin a longer sequence (a
  // lone Esc, part of an escape sequence or of a UTF-8 character).
  bool waiting() const { return !pending_.empty(); }

  // Nothing more came in time (the caller's Esc wait, ESCDELAY): what is
  // held back is taken as it stands.
  void Expire(std::vector<Key>& keys);

  // How many characters were dropped since the last call because code page
  // 437 has no glyph for them or they were not valid UTF-8.
  int TakeDropped();

  void Clear();

 private:
  std::string pending_;
  int dropped_ = 0;
  bool skipping_ = false;  // inside an over-long sequence, up to its final byte
};

}  // namespace mirvadex::platform::terminal
