// The answer prompts. Both read the answer in the line editor; a break while
// an answer is typed ends the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace mirvadex::console {

// The prompt, "? ", one field of the answer; "Redo from start" until it parses.
std::string PromptField(Console& console, std::string_view prompt);
// The prompt unchanged, then the whole answer exactly as typed.
std::string PromptLine(Console& console, std::string_view prompt);

// The field rule: one field out of an answer, or nothing when it does not parse.
std::optional<std::string> ParseField(std::string_view answer);

}  // namespace mirvadex::console
