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

// A file-pattern answer split into the pattern and its switches: DOS's "/S"
// (blanks before it or none, "*.DWG /S", "PLAN*.DWG/S") takes in the
// folders below the drawing directory. Nothing when anything else follows a
// "/": a switch the listing reader does not follow would turn into a wrong
// script.
struct PatternAnswer {
  std::string pattern;
  bool subfolders = false;
};
std::optional<PatternAnswer> SplitPatternSwitches(std::string_view upper_answer);

// The listing command; the listing file is named as the command writes it.
std::string MakeDirCommand(std::string_view drawing_dir, std::string_view file_spec, bool subfolders = false);

}  // namespace mirvadex::dialogue
