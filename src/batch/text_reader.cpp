#include "batch/text_reader.h"

#include <algorithm>
#include <string_view>

namespace mirvadex::batch {

namespace {

constexpr char kCtrlZ = 26;
constexpr std::string_view kLineEndOrCtrlZ = "\n\x1a";

void DropCarriageReturn(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

std::optional<std::string_view> DosTextReader::Next() {
  if (stop_ != Stop::kReading) return std::nullopt;
  line_.clear();
  dropped_ = 0;
  for (;;) {
    const std::string_view ahead = file_.Ahead();
    if (ahead.empty()) {
      End(Stop::kEnd);
      break;
    }
    const std::size_t cut = ahead.find_first_of(kLineEndOrCtrlZ);
    const std::size_t take = cut == std::string_view::npos ? ahead.size() : cut;
    // One byte more than the longest line: the CR of its line end.
    const std::size_t room = longest_ + 1 - std::min(longest_ + 1, line_.size());
    if (take > room) {
      if (long_line_ == LongLine::kEndsText || dropped_ + (take - room) > kLookIntoDropped) {
        End(Stop::kLongLine);
        return std::nullopt;
      }
      dropped_ += take - room;
    }
    line_.append(ahead.substr(0, std::min(take, room)));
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
    if (TooLong()) {
      End(Stop::kLongLine);
      return std::nullopt;
    }
    ++line_number_;
    return line_;
  }
  if (line_.empty()) return std::nullopt;
  if (TooLong()) {
    stop_ = Stop::kLongLine;
    return std::nullopt;
  }
  ++line_number_;
  return line_;
}

bool DosTextReader::TooLong() {
  // The CR of a line cut short is among what was dropped.
  if (dropped_ == 0) DropCarriageReturn(line_);
  if (line_.size() <= longest_) return false;
  if (long_line_ == LongLine::kEndsText) return true;
  line_.resize(longest_);
  return false;
}

void DosTextReader::End(Stop why) {
  stop_ = why;
  stop_line_ = line_number_ + 1;
}

void DosTextReader::LookPastCtrlZ() {
  for (std::size_t looked = 0; looked < kLookIntoDropped;) {
    const std::string_view ahead = file_.Ahead();
    if (ahead.empty()) return;
    const std::string_view part = ahead.substr(0, kLookIntoDropped - looked);
    if (part.find_first_not_of(kPadding) != std::string_view::npos) {
      text_after_ctrl_z_ = true;
      return;
    }
    looked += part.size();
    file_.Skip(part.size());
  }
}

}  // namespace mirvadex::batch
