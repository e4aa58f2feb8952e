// The lines of one drawing's block in the script, shared by the script writer
// and the reader that checks a script: kFilled marks a line that the answers
// fill (a path, the layer option, the layer list).
#pragma once

#include <array>
#include <string_view>

namespace mirvadex::batch {

inline constexpr std::string_view kFilled = "\x01";

// Opens the drawing and changes its layers: path, layer option, layer list.
inline constexpr std::array<std::string_view, 7> kBlockStart = {
    "2", kFilled, "setvar regenmode 0", "layer", kFilled, kFilled, ""};
// How the drawing is left. End:
inline constexpr std::array<std::string_view, 1> kEndTail = {"END"};
// No BAK: saved, then the backup's path given to the delete.
inline constexpr std::array<std::string_view, 9> kNoBakTail = {"save", "",      "quit", "y", "6",
                                                               "3",    kFilled, "",     ""};
// Clean: written out to its own path, then the backup's path given to the delete.
inline constexpr std::array<std::string_view, 11> kCleanTail = {"Wblock", kFilled, "Y",     "*", "quit", "y",
                                                                "6",      "3",     kFilled, "",  ""};

}  // namespace mirvadex::batch
