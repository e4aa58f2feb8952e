#include "batch/text_reader.h"

#include <string_view>

namespace mirvadex::batch {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::string_view kLineEndOrCtrlZ = "\n\x1a";
// What may stand after a file's closing Ctrl-Z without being text: line
// ends, blanks, more Ctrl-Zs and the zeros some programs pad records with.
constexpr std::string_view kPadding{"\r\n\x1a \t\0", 6};

void DropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

std::optional<std::string_view> DosTextReader::Next() {
  if (stop_ != Stop::kReading) return std::nullopt;
  line_.clear();
  for (;;) {
    const std::string_view ahead = file_.Ahead();
    if (ahead.empty()) {
      End(Stop::kEnd);
      break;
    }
    const std::size_t cut = ahead.find_first_of(kLineEndOrCtrlZ);
    const std::size_t take = cut == std::string_view::npos ? ahead.size() : cut;
    // One byte more than the longest line: the CR of its line end.
    if (line_.size() + take > kLongestLine + 1) {
      End(Stop::kLongLine);
      return std::nullopt;
    }
    line_.append(ahead.substr(0, take));
    if (cut == std::string_view::npos) {
      file_.Skip(take);
      continue;
    }
    const bool ctrl_z = ahead[cut] == kCtrlZ;
    file_.Skip(take + 1);
    if (ctrl_z) {
      End(Stop::kCtrlZ);
      LookPastCtrlZ();
      break;
    }
    DropCarriageReturn(line_);
    if (line_.size() > kLongestLine) {
      End(Stop::kLongLine);
      return std::nullopt;
    }
    ++line_number_;
    return line_;
  }
  if (line_.empty()) return std::nullopt;
  DropCarriageReturn(line_);
  if (line_.size() > kLongestLine) {
    stop_ = Stop::kLongLine;
    return std::nullopt;
  }
  ++line_number_;
  return line_;
}

void DosTextReader::End(Stop why) {
  stop_ = why;
  stop_line_ = line_number_ + 1;
}

void DosTextReader::LookPastCtrlZ() {
  for (std::size_t looked = 0; looked < kLookPastCtrlZ;) {
    const std::string_view ahead = file_.Ahead();
    if (ahead.empty()) return;
    const std::string_view part = ahead.substr(0, kLookPastCtrlZ - looked);
    if (part.find_first_not_of(kPadding) != std::string_view::npos) {
      text_after_ctrl_z_ = true;
      return;
    }
    looked += part.size();
    file_.Skip(part.size());
  }
}

}  // namespace mirvadex::batch
