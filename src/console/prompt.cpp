/*
 * Writes a prompt, has the line editor read the answer and hands it back as text. PromptField()
 * asks again until ParseField() finds exactly one field; PromptLine() returns the whole line
 * unparsed, commas and quotes included.
 */
#include "console/prompt.h"

#include <utility>

#include "console/line_editor.h"

namespace mirvadex::console {

namespace {

constexpr std::string_view kQuestion = "? ";
constexpr std::string_view kRedo = "Redo from start";

// A prompt goes out character by character: it may break anywhere at the end
// of a row, as the answer after it does.
void WritePrompt(Console& console, std::string_view text) {
  for (const char c : text) console.WriteChar(static_cast<std::uint8_t>(c));
}

std::string ReadAnswer(Console& console) {
  LineEditor editor(console);
  std::string answer = editor.Read();
  console.LineFeed();
  return answer;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at;
}

}  // namespace

std::string PromptField(Console& console, std::string_view prompt) {
  for (;;) {
    WritePrompt(console, prompt);
    WritePrompt(console, kQuestion);
    if (auto field = ParseField(ReadAnswer(console))) return *std::move(field);
    // ReadAnswer() has already fed a line, so this one leaves an empty row above the message.
    console.LineFeed();
    console.PrintText(kRedo);
    console.LineFeed();
  }
}

std::string PromptLine(Console& console, std::string_view prompt) {
  WritePrompt(console, prompt);
  return ReadAnswer(console);
}

// An empty answer is a valid empty field. "A, B" without its quotes is refused because the comma
// is left over, while the same text typed in quotes gives A, B.
std::optional<std::string> ParseField(std::string_view answer) {
  std::size_t at = SkipBlanks(answer, 0);
  std::string field;
  if (at < answer.size() && answer[at] == '"') {
    const std::size_t close = answer.find('"', at + 1);
    // A quote left open takes everything to the end, trailing blanks included.
    const std::size_t end = close == std::string_view::npos ? answer.size() : close;
    field = answer.substr(at + 1, end - at - 1);
    at = close == std::string_view::npos ? end : close + 1;
  } else {
    const std::size_t start = at;
    const std::size_t comma = answer.find(',', start);
    at = comma == std::string_view::npos ? answer.size() : comma;
    std::string_view unquoted = answer.substr(start, at - start);
    while (!unquoted.empty() && unquoted.back() == ' ') unquoted.remove_suffix(1);
    field = unquoted;
  }
  // Only blanks may follow the field; a lone trailing comma is enough to refuse the answer.
  if (SkipBlanks(answer, at) != answer.size()) return std::nullopt;
  return field;
}

}  // namespace mirvadex::console
