#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "batch/batch.h"
#include "batch/listing_reader.h"

namespace mirvadex::batch {

namespace {

// The command interpreter writes at the console's cursor, so the hardware
// cursor stands there, shown before it starts, while it runs; afterwards the console goes on
// from wherever the interpreter left it, and the cursor is hidden again. Also
// on a failure, since the recovery prints at that position.
class CursorLentToCommand {
 public:
  explicit CursorLentToCommand(console::Console& console) : console_(console) {
    auto& display = console_.pc().display;
    display.SetCursorPosition(console_.state().row, console_.state().col);
    display.SetCursorShape(platform::CursorShape::kUnderline);
    display.Flush();
  }
  ~CursorLentToCommand() {
    auto& display = console_.pc().display;
    console_.state().row = display.CursorRow();
    console_.state().col = display.CursorCol();
    display.SetCursorShape(platform::CursorShape::kHidden);
  }
  CursorLentToCommand(const CursorLentToCommand&) = delete;
  CursorLentToCommand& operator=(const CursorLentToCommand&) = delete;

 private:
  console::Console& console_;
};

// How many folders deep the drawing directory lies, as the listing's
// headers show it: the prompts have made it absolute.
std::size_t DepthOf(const platform::Dos& dos, std::string_view drawing_dir) {
  const auto parsed = platform::dos::TryParseDosPath(drawing_dir, dos.current_drive(), {});
  const auto* path = std::get_if<platform::dos::DosPath>(&parsed);
  return path == nullptr ? 0 : path->components.size();
}

constexpr std::string_view kWaiting = "Waiting for another run on drive C to finish its listing";
constexpr std::string_view kCancel = "Ctrl-C or Ctrl-Break ends this run, writing nothing";
// How often a waiting run asks for the lock again; keys are looked at as often.
constexpr std::chrono::milliseconds kLockRetry{100};

void ShowWaiting(console::Console& console, bool shown) {
  console.Locate(13, 4);
  console.PrintText(shown ? kWaiting : std::string(kWaiting.size(), ' '));
  console.Locate(14, 4);
  console.PrintText(shown ? kCancel : std::string(kCancel.size(), ' '));
  // A break message goes on from the end of the notice.
  console.pc().display.SetCursorPosition(14, 4 + static_cast<int>(kCancel.size()));
  console.pc().display.Flush();
}

// Nothing of this run has been written yet: a break ends it as it would at a
// prompt. Other keys do nothing here, and are not kept for the closing
// screen's key wait either.
void TakeKeys(platform::Pc& pc) {
  while (pc.keyboard.KeyWaiting()) {
    const platform::Key key = pc.keyboard.ReadKey();
    if (key.IsBreak() || key == platform::Key::Char(3)) console::EndOnBreak(pc);
  }
}

}  // namespace

ListingFile::~ListingFile() {
  if (dos_ == nullptr) return;
  try {
    // Gone already after a good run's script; the same file when this run
    // did not get as far as writing it.
    const auto now = dos_->IdentityOf(kListingFile);
    if (now && now != before_) dos_->DeleteFile(kListingFile);
  } catch (...) {
    // A file the host will not let go: nothing of the screen changes for it.
  }
}

ListingFile HoldListingFile(console::Console& console, platform::Dos& dos) {
  const char drive = kListingFile.front();
  if (auto lock = dos.TryLockDrive(drive)) return ListingFile(dos, std::move(*lock));
  ShowWaiting(console, true);
  for (;;) {
    TakeKeys(console.pc());
    if (auto lock = dos.TryLockDrive(drive)) {
      ShowWaiting(console, false);
      return ListingFile(dos, std::move(*lock));
    }
    console.pc().timer.Pause(kLockRetry);
  }
}

void CaptureDrawingList(console::Console& console, platform::Dos& dos, Variables& v, RunFiles& files) {
  console.Locate(13, 4);
  std::string shown;
  {
    const CursorLentToCommand cursor(console);
    ResolveListing(dos, files);
    shown = dos.RunCommand(v.DirCommand, &*files.listing);
  }
  console.PrintText(shown);

  console.SetColor(11, 0);
  console.Locate(14, 4);
  console.PrintText("Working on ");
  const std::string_view dir = v.DrawingDir;
  console.PrintLine(dir.substr(0, dir.empty() ? 0 : dir.size() - 1));
  console.PrintLine();
  // A large directory takes a moment to read and write out: show the line now.
  console.pc().display.Flush();

  const auto file = dos.OpenForReading(*files.listing);
  v.DrawingList = v.Subfolders ? ReadDrawingTree(*file, DepthOf(dos, v.DrawingDir)) : ReadDrawingList(*file);
}

}  // namespace mirvadex::batch
