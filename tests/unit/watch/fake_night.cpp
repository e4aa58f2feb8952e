#include "fake_night.h"

#include <algorithm>
#include <cerrno>

namespace mirvadex::watch::testing {

namespace {

using Waited = platform::ProcessTree::Waited;

class FakeTree : public platform::ProcessTree {
 public:
  explicit FakeTree(FakeNight& night) : night_(night), id_(1000 + night.starts) {}

  Waited Wait(milliseconds timeout) override {
    if (!night_.alive) return Waited::kEnded;
    const TimePoint end = night_.Now() + timeout;
    if (night_.interrupt_at && *night_.interrupt_at <= end) {
      const TimePoint at = std::max(night_.Now(), *night_.interrupt_at);
      if (const auto ended = night_.RunUntil(at)) {
        night_.SetNow(*ended);
        return Waited::kEnded;
      }
      night_.SetNow(at);
      return Waited::kInterrupted;
    }
    if (const auto ended = night_.RunUntil(end)) {
      night_.SetNow(*ended);
      return Waited::kEnded;
    }
    night_.SetNow(end);
    return Waited::kTimedOut;
  }
  bool End(milliseconds grace) override {
    if (night_.alive && night_.command.outlives_end) {
      night_.Advance(grace);
      return false;
    }
    if (night_.alive && night_.command.ignores_polite_end) night_.Advance(grace);
    night_.Kill(!night_.command.ignores_polite_end);
    return true;
  }
  std::optional<int> ExitStatus() const override { return night_.alive ? std::nullopt : night_.status; }
  long Id() const override { return id_; }

 private:
  FakeNight& night_;
  long id_;
};

}  // namespace

FakeNight::FakeNight(std::vector<FakeDrawing> drawings, FakeCommand what) : command(what) {
  for (const auto& drawing : drawings) entries.push_back({drawing});
}

std::unique_ptr<platform::ProcessTree> FakeNight::Start(const std::vector<std::string>&,
                                                        const std::filesystem::path&) {
  if (cannot_start) throw std::system_error(ENOENT, std::generic_category(), "dosbox");
  ++starts;
  alive = true;
  status.reset();
  phase_ = Phase::kBooting;
  phase_since_ = now_;
  finished_in_this_start_ = 0;
  return std::make_unique<FakeTree>(*this);
}

void FakeNight::Kill(bool polite) {
  if (!alive) return;
  alive = false;
  status = polite ? 128 + 15 : 128 + 9;
}

std::optional<TimePoint> FakeNight::RunUntil(TimePoint until) {
  const auto end_at = [&](TimePoint t, int code) {
    alive = false;
    status = code;
    return std::optional<TimePoint>(t);
  };
  while (alive) {
    switch (phase_) {
      case Phase::kBooting: {
        const TimePoint t = phase_since_ + command.boots;
        if (t > until) return std::nullopt;
        if (!command.runs_dudu) return command.exits_at_end ? end_at(t, 0) : std::nullopt;
        mark = true;
        for (auto& entry : entries) {
          if (entry.marker == Marker::kRun) entry.marker = Marker::kStopped;
        }
        phase_ = Phase::kNext;
        phase_since_ = t;
        break;
      }
      case Phase::kNext: {
        const auto next =
            std::ranges::find_if(entries, [](const Entry& e) { return e.marker == Marker::kToDo; });
        if (next == entries.end()) {
          mark = false;
          phase_ = Phase::kFinished;
          if (command.exits_at_end) return end_at(phase_since_, 0);
          return std::nullopt;
        }
        next->marker = Marker::kRun;
        drawing_ = static_cast<std::size_t>(next - entries.begin());
        started_drawings.push_back(drawing_);
        run_times.push_back(phase_since_);
        phase_ = Phase::kDrawing;
        break;
      }
      case Phase::kDrawing: {
        Entry& entry = entries[drawing_];
        if (entry.drawing.hangs) return std::nullopt;
        const TimePoint t = phase_since_ + entry.drawing.takes;
        if (t > until) return std::nullopt;
        entry.marker = Marker::kDone;
        entry.saved = entry.drawing.saves;
        phase_ = Phase::kNext;
        phase_since_ = t;
        ++finished_in_this_start_;
        if (command.crashes_after && finished_in_this_start_ == *command.crashes_after) return end_at(t, 1);
        if (command.stalls_after && finished_in_this_start_ == *command.stalls_after)
          phase_ = Phase::kFinished;
        break;
      }
      case Phase::kFinished:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

const NightProgress& FakeNight::Read() {
  NightProgress progress{{}, mark, read_.reading + 1};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    DrawingState state = DrawingState::kToDo;
    switch (entries[i].marker) {
      case Marker::kToDo:
        break;
      case Marker::kRun:
        state = mark ? DrawingState::kRunning : DrawingState::kStopped;
        break;
      case Marker::kStopped:
        state = DrawingState::kStopped;
        break;
      case Marker::kDone:
        state = entries[i].saved ? DrawingState::kDone : DrawingState::kNotSaved;
        break;
    }
    progress.drawings.push_back({"c:\\acad\\projects\\PLAN" + std::to_string(i + 1) + ".DWG", state});
  }
  read_ = std::move(progress);
  return read_;
}

const NightProgress& FakeNight::ReadWhole() {
  whole_readings.push_back(alive);
  return Read();
}

bool FakeNight::ClearRunningMark() {
  if (alive) mark_cleared_under_dos = true;
  return std::exchange(mark, false);
}

std::optional<std::size_t> RecordedOutput::Find(std::string_view part) const {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].text.find(part) != std::string::npos) return i;
  }
  return std::nullopt;
}

std::string RecordedOutput::All() const {
  std::string text;
  for (const auto& event : events) text += event.text + "\n";
  return text;
}

}  // namespace mirvadex::watch::testing
