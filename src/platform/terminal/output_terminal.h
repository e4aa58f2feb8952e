// Whether standard output is the user's terminal (a console on Windows),
// for a program that redraws one line of it in place instead of writing a
// line for each event. posix/ and windows/ tell it.
#pragma once

#include <optional>

namespace mirvadex::platform {

// The terminal's width in columns (80 when it does not tell), or nothing
// when standard output is not a terminal.
std::optional<int> OutputTerminalColumns();

}  // namespace mirvadex::platform
