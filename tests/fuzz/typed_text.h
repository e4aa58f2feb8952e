// Fuzz input shaped as the dialogue's answers are, for the targets that
// write what a user typed and read it back.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace mirvadex::fuzz {

// What a typed answer can hold: the line editor takes 22 to 26 and 32 up.
inline std::string TypedText(FuzzedDataProvider& in) {
  std::string text = in.ConsumeRandomLengthString(80);
  std::erase_if(text, [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 22 || (code > 26 && code < 32);
  });
  return text;
}

}  // namespace mirvadex::fuzz
