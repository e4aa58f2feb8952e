#include "dialogue/rules.h"

#include <algorithm>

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
  if (drawing_dir.size() >= 3 && drawing_dir.substr(1, 2) == ":\\") return std::nullopt;
  std::string directory = UpperCase(drawing_dir);
  if (directory.empty() || directory.front() != '\\') directory.insert(0, 1, '\\');
  return directory;
}

std::string WithTrailingBackslash(std::string_view directory) {
  std::string result(directory);
  if (result.empty() || result.back() != '\\') result.push_back('\\');
  return result;
}

std::string MakeDirCommand(std::string_view drawing_dir, std::string_view file_spec) {
  std::string command = "dir ";
  command.append(drawing_dir).append(file_spec).append(" > c:\\$$$.DTA");
  return command;
}

}  // namespace mirvadex::dialogue
