#include "dialogue/rules.h"

#include <algorithm>

#include "platform/dos/dos_names.h"

namespace mirvadex::dialogue {

bool IsEndOptionAccepted(std::string_view upper_answer) {
  return !upper_answer.empty() && std::string_view("ENC").find(upper_answer) != std::string_view::npos;
}

batch::EndForm EndFormOf(std::string_view upper_answer) {
  if (upper_answer == "C") return batch::EndForm::kClean;
  if (upper_answer == "N") return batch::EndForm::kNoBak;
  return batch::EndForm::kEnd;
}

std::optional<std::string> DirectoryToTest(std::string_view drawing_dir) {
  if (drawing_dir == "\\") return std::nullopt;
  if (platform::dos::HasDrive(drawing_dir) && platform::dos::AfterDrive(drawing_dir).starts_with('\\'))
    return std::nullopt;
  std::string directory = UpperCase(drawing_dir);
  if (directory.empty() || directory.front() != '\\') directory.insert(0, 1, '\\');
  return directory;
}

std::string WithTrailingBackslash(std::string_view directory) {
  std::string result(directory);
  if (result.empty() || result.back() != '\\') result.push_back('\\');
  return result;
}

std::optional<PatternAnswer> SplitPatternSwitches(std::string_view upper_answer) {
  const auto slash = upper_answer.find('/');
  PatternAnswer split{std::string(upper_answer.substr(0, slash)), false};
  if (slash == std::string_view::npos) return split;
  split.pattern.erase(split.pattern.find_last_not_of(' ') + 1);
  std::string_view rest = upper_answer.substr(slash);
  while (!rest.empty()) {
    if (!rest.starts_with("/S")) return std::nullopt;
    rest.remove_prefix(2);
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  }
  split.subfolders = true;
  return split;
}

std::string MakeDirCommand(std::string_view drawing_dir, std::string_view file_spec, bool subfolders) {
  std::string command = "dir ";
  command.append(drawing_dir).append(file_spec);
  if (subfolders) command.append(" /S");
  command.append(" > c:\\$$$.DTA");
  return command;
}

}  // namespace mirvadex::dialogue
