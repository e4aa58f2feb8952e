#include "watch/night_report.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace mirvadex::watch {

NightReport::NightReport(Write user, std::optional<int> columns, Write log)
    : user_(std::move(user)), columns_(columns), log_(std::move(log)) {}

NightReport::~NightReport() = default;

namespace {

// The first `columns` characters of UTF-8 text.
std::string Cut(const std::string& text, int columns) {
  std::size_t end = 0;
  for (int shown = 0; end < text.size(); ++end) {
    const bool starts_character = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    if (starts_character && ++shown > columns) break;
  }
  return text.substr(0, end);
}

std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void NightReport::Event(const NightEvent& event) {
  const std::string line = event.time + " " + event.text;
  Tell(line, event.notice);
  if (!log_whole_) return;
  try {
    log_(line + "\r\n");
  } catch (const std::exception& error) {
    // The night goes on without its log rather than stop DOS part-way.
    log_whole_ = false;
    Tell(event.time + " the night's log cannot be written: " + error.what(), true);
  }
}

void NightReport::Tell(const std::string& line, bool notice) {
  if (!columns_) {
    user_(line + "\n");
    return;
  }
  if (!notice) return;
  ClearLine();
  // The day is the log's; the terminal's reader knows it.
  const std::size_t day = line.find(' ');
  user_((day == std::string::npos ? line : line.substr(day + 1)) + "\n");
  Draw(line_);
}

void NightReport::Progress(const std::string& line) {
  line_ = line;
  if (columns_) Draw(line);
}

// A line as wide as the terminal would wrap, and the carriage return would
// go back to its last row only: it is cut one short.
void NightReport::Draw(const std::string& line) {
  std::string text = Cut(line, *columns_ - 1);
  if (text == shown_) return;
  std::string bytes = "\r" + text;
  const std::size_t was = Columns(shown_);
  const std::size_t is = Columns(text);
  if (is < was) bytes += std::string(was - is, ' ') + "\r" + text;
  user_(bytes);
  shown_ = std::move(text);
}

void NightReport::ClearLine() {
  if (!columns_ || shown_.empty()) return;
  user_("\r" + std::string(Columns(shown_), ' ') + "\r");
  shown_.clear();
}

}  // namespace mirvadex::watch
