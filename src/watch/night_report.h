// Where a watched night is told: every event into the night's log, and to
// the user either one progress line redrawn in place with the notices above
// it (a terminal), or one line an event (anything else).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "watch/night.h"

namespace mirvadex::watch {

class NightReport : public NightOutput {
 public:
  using Write = std::function<void(std::string_view)>;
  // `columns` is the terminal's width, or nothing when the user's output is
  // not a terminal; `log` appends to the night's log.
  NightReport(Write user, std::optional<int> columns, Write log);
  ~NightReport() override;
  NightReport(const NightReport&) = delete;
  NightReport& operator=(const NightReport&) = delete;

  void Event(const NightEvent& event) override;
  void Progress(const std::string& line) override;
  // Takes the progress line off the terminal, so that what follows starts
  // on a line of its own.
  void ClearLine();
  // Whether every event reached the log; the first failure is told once.
  bool log_whole() const { return log_whole_; }

 private:
  // A line to the user: each one where the output is no terminal, only
  // notices above the progress line where it is one.
  void Tell(const std::string& line, bool notice);
  void Draw(const std::string& line);

  Write user_;
  std::optional<int> columns_;
  Write log_;
  std::string shown_;  // the progress line as it stands on the terminal
  std::string line_;   // the progress line as it was last given
  bool log_whole_ = true;
};

}  // namespace mirvadex::watch
