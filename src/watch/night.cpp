#include "watch/night.h"

#include <string>
#include <system_error>
#include <utility>

#include "watch/night_text.h"

namespace mirvadex::watch {

namespace {

using Waited = platform::ProcessTree::Waited;

std::string CommandText(const std::vector<std::string>& command) {
  std::string text;
  for (const auto& word : command) {
    text += (text.empty() ? "" : " ") +
            (word.find_first_of(" \t\"'") == std::string::npos && !word.empty() ? word : "\"" + word + "\"");
  }
  return text;
}

std::string Drawings(std::size_t n) { return std::to_string(n) + (n == 1 ? " drawing" : " drawings"); }

}  // namespace

Night::Night(platform::Processes& processes, NightDrive& drive, NightOutput& output, NightSettings settings)
    : processes_(processes), drive_(drive), output_(output), settings_(std::move(settings)) {}

Night::~Night() = default;

Seconds Night::Since(TimePoint then) const {
  return std::chrono::duration_cast<Seconds>(processes_.Now() - then);
}

void Night::Say(std::string text, bool notice) {
  output_.Event({platform::LocalTimeText(processes_.TimeOfDay()), std::move(text), notice});
}

NightEnd Night::Run() {
  const NightEnd end = Watch();
  Say("the watch ends after " + DurationText(Since(started_)) + ": " +
          std::to_string(tally_.In(DrawingState::kDone)) + " finished and saved, " +
          std::to_string(tally_.In(DrawingState::kNotSaved)) + " not saved, " +
          std::to_string(tally_.In(DrawingState::kStopped)) + " stopped part-way, " +
          std::to_string(tally_.In(DrawingState::kToDo)) + " to do, " + std::to_string(restarts()) +
          (restarts() == 1 ? " restart" : " restarts"),
      true);
  return end;
}

NightEnd Night::Watch() {
  Take(drive_.Read());
  running_ = progress_.drawings.size();
  started_ = last_look_ = processes_.Now();
  Say("watching " + Drawings(progress_.drawings.size()) + ", " +
      std::to_string(tally_.In(DrawingState::kToDo)) + " to do, a drawing's limit " +
      DurationText(settings_.options.limit) + ": " + CommandText(settings_.options.command));
  if (!StartCommand()) return NightEnd::kCannotStart;
  for (;;) {
    const Waited waited = tree_->Wait(kPoll);
    Look();
    if (waited == Waited::kInterrupted) {
      Say("stopped by the user: ending the command", true);
      return EndCommand() ? NightEnd::kInterrupted : NightEnd::kTreeStays;
    }
    if (waited == Waited::kEnded) return CommandEnded();
    if (const auto end = Check()) return *end;
    ShowProgress();
  }
}

bool Night::StartCommand() {
  try {
    tree_ = processes_.Start(settings_.options.command, settings_.command_output);
  } catch (const std::system_error& error) {
    Say("the command cannot be started: " + std::string(error.what()), true);
    return false;
  }
  ++starts_;
  last_change_ = processes_.Now();
  Say(starts_ == 1 ? "the command started (process " + std::to_string(tree_->Id()) + ")"
                   : "the command started again (restart " + std::to_string(starts_ - 1) + ", process " +
                         std::to_string(tree_->Id()) + ")",
      starts_ > 1);
  return true;
}

bool Night::EndCommand() {
  const bool by_itself = tree_->ExitStatus().has_value();
  if (!tree_->End(settings_.grace)) {
    Say("the command's processes did not end: the set may still be run; end them, then start again", true);
    return false;
  }
  if (!by_itself) Say("the command and every process it started have ended");
  if (drive_.ClearRunningMark()) Say("the set's running mark removed: the command's DOS is gone");
  // No DOS changes the set now: what the night left, as --check reads it,
  // before a restart or the end.
  Observe(drive_.ReadWhole());
  return true;
}

void Night::Look() {
  const NightProgress& seen = drive_.Read();
  if (seen.reading == progress_.reading) {
    last_look_ = processes_.Now();
    return;
  }
  Observe(seen);
}

void Night::Observe(const NightProgress& seen) {
  const auto now = processes_.Now();
  if (seen.drawings.size() == progress_.drawings.size()) {
    for (std::size_t i = 0; i < seen.drawings.size(); ++i) {
      const DrawingState was = progress_.drawings[i].state;
      const DrawingState is = seen.drawings[i].state;
      if (was == is) continue;
      last_change_ = now;
      if (is == DrawingState::kRunning) {
        running_ = i;
        running_since_ = now;
        Say(seen.drawings[i].drawing + ": started");
      } else if (is != DrawingState::kToDo && (was == DrawingState::kToDo || was == DrawingState::kRunning)) {
        // A drawing that started and ended between two looks ran since the
        // last one.
        if (was == DrawingState::kToDo) Say(seen.drawings[i].drawing + ": started");
        Ended(seen.drawings[i].drawing + ": " + std::string(OutcomeText(is)),
              i == running_ ? running_since_ : last_look_);
        if (i == running_) running_ = seen.drawings.size();
        if (is != DrawingState::kStopped) hangs_in_a_row_ = 0;
      }
    }
  } else {
    // Another run replaced the set (or the batch file went): what it holds
    // now is what counts.
    Say("the set changed under the watch: " + Drawings(seen.drawings.size()) + " now", true);
    running_ = seen.drawings.size();
  }
  if (seen.running_mark != progress_.running_mark) last_change_ = now;
  Take(seen);
  if (running_ < progress_.drawings.size() && progress_.drawings[running_].state != DrawingState::kRunning) {
    running_ = progress_.drawings.size();
  }
  last_look_ = now;
}

void Night::Take(const NightProgress& seen) {
  progress_ = seen;
  tally_ = Tally(progress_);
}

void Night::Ended(const std::string& what, TimePoint since) {
  ++ended_;
  const Seconds ran = Since(since);
  Say(what + ", after " + (ran < Seconds{1} ? std::string("under 1s") : DurationText(ran)));
}

std::optional<NightEnd> Night::Check() {
  if (const auto end = CheckHung()) return end;
  if (running_ < progress_.drawings.size()) return std::nullopt;
  if (tally_.NothingLeft() && !progress_.running_mark) {
    // C:\DUDU is through; DOSBox without -exit stays at its prompt.
    if (tree_->Wait(settings_.grace) == Waited::kEnded) return CommandEnded();
    Say("every drawing has ended and the command goes on: ending it");
    return EndCommand() ? NightEnd::kNothingLeft : NightEnd::kTreeStays;
  }
  if (Since(last_change_) >= settings_.options.limit) {
    Say("the command has started no drawing in " + DurationText(settings_.options.limit) +
            ": ending it; does it run C:\\DUDU?",
        true);
    return EndCommand() ? NightEnd::kNoStart : NightEnd::kTreeStays;
  }
  return std::nullopt;
}

std::optional<NightEnd> Night::CheckHung() {
  if (running_ >= progress_.drawings.size() || Since(running_since_) < settings_.options.limit) {
    return std::nullopt;
  }
  Say(progress_.drawings[running_].drawing + ": hung: still running after " +
          DurationText(settings_.options.limit) + ", the limit: ending the command",
      true);
  if (!EndCommand()) return NightEnd::kTreeStays;
  if (++hangs_in_a_row_ >= kMostHangsInARow) {
    Say(std::to_string(hangs_in_a_row_) +
            " drawings hung one after another: the watch stops; look at them, then start it again",
        true);
    return NightEnd::kTooManyHangs;
  }
  if (tally_.NothingLeft()) return NightEnd::kNothingLeft;
  if (!StartCommand()) return NightEnd::kCannotStart;
  return std::nullopt;
}

NightEnd Night::CommandEnded() {
  const int status = tree_->ExitStatus().value_or(-1);
  Say("the command ended by itself (status " + std::to_string(status) + ")");
  if (!EndCommand()) return NightEnd::kTreeStays;
  if (tally_.NothingLeft()) return NightEnd::kNothingLeft;
  Say("the command ended with " + Drawings(tally_.In(DrawingState::kToDo)) +
          " still to do: the watch stops (what it said is in " + settings_.command_output_name + ")",
      true);
  return NightEnd::kCommandEnded;
}

void Night::ShowProgress() {
  const Seconds running_for = running_ < progress_.drawings.size() ? Since(running_since_) : Seconds{0};
  const Seconds elapsed = Since(started_);
  output_.Progress(
      ProgressLine(tally_, running_for, elapsed, TimeLeft(tally_, ended_, elapsed, running_for)));
}

}  // namespace mirvadex::watch
