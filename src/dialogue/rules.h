// The text rules of the dialogue's answers, apart from the screen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "batch/variables.h"
#include "platform/text.h"

namespace mirvadex::dialogue {

// Upper-casing changes the letters a to z only.
using platform::UpperCase;

// An end option is accepted when it is a run of consecutive letters of "ENC".
bool IsEndOptionAccepted(std::string_view upper_answer);
// The end form of an accepted answer: "C" cleans, "N" deletes the backup, and
// every other accepted answer ("E", and also "EN", "NC", "ENC") ends normally.
batch::EndForm EndFormOf(std::string_view upper_answer);

// The directory that CheckDirectory changes into, upper-cased and rooted, or
// nothing for the root alone and for a drive letter followed by the root.
std::optional<std::string> DirectoryToTest(std::string_view drawing_dir);

std::string WithTrailingBackslash(std::string_view directory);

// The listing command; the listing file is named as the command writes it.
std::string MakeDirCommand(std::string_view drawing_dir, std::string_view file_spec);

}  // namespace mirvadex::dialogue
