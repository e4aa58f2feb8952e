// Every kind of line the run writes, written from fuzzed answers and names
// and read back by its reader: the script's blocks, the whole run's start
// line, the per-drawing batch file with its stamp and markers. A line too
// long for DOS is refused exactly when it is. The readers are also given
// fuzzed lines: whatever they take must be what the writer would write.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "batch/file_formats.h"
#include "batch/variables.h"
#include "fuzz/typed_text.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace {

namespace batch = mirvadex::batch;
using mirvadex::platform::EqualIgnoringCase;
using mirvadex::platform::RunTimeError;

void Require(bool holds) {
  if (!holds) std::abort();
}

// A DOS name: the characters DOS allows, a percent sign among them.
std::string Name(FuzzedDataProvider& in) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
  std::string name(in.ConsumeIntegralInRange<std::size_t>(1, 8), ' ');
  for (char& c : name) c = kChars[in.ConsumeIntegralInRange<std::size_t>(0, kChars.size() - 1)];
  return name;
}

std::string DosPath(FuzzedDataProvider& in, std::size_t most) {
  std::string path = std::string(1, static_cast<char>('A' + in.ConsumeIntegralInRange(0, 25))) + ":";
  for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, most); n > 0; --n) path += "\\" + Name(in);
  return path;
}

using mirvadex::fuzz::TypedText;

bool SameWords(std::string_view a, std::string_view b) {
  return std::ranges::equal(batch::BatchWords(a), batch::BatchWords(b), EqualIgnoringCase);
}

bool LinesFit(std::string_view text) {
  return std::ranges::all_of(batch::SplitLines(text),
                             [](std::string_view line) { return line.size() <= batch::kLongestBatchLine; });
}

void CheckScript(FuzzedDataProvider& in) {
  batch::Variables v;
  v.DrawingDir = TypedText(in) + "\\";
  v.LayerMode = in.ConsumeBool() ? batch::LayerAction::kThaw : batch::LayerAction::kFreeze;
  v.LayerList = TypedText(in);
  v.EndOption = static_cast<batch::EndForm>(in.ConsumeIntegralInRange(0, 2));
  std::string script;
  for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n) {
    v.DrawingList.push_back(Name(in));
    batch::AppendBlock(script, v, v.DrawingList.back());
  }
  script.append(batch::kClosingLine).append("\r\n");
  const batch::ParsedScript parsed = batch::ParseScript(script);
  Require(!parsed.bad_line && parsed.blocks.size() == v.DrawingList.size());
  for (std::size_t i = 0; i < parsed.blocks.size(); ++i) {
    Require(parsed.blocks[i].drawing == v.DrawingDir + v.DrawingList[i]);
    Require(parsed.blocks[i].end == v.EndOption);
    Require(parsed.blocks[i].backup ==
            (v.EndOption == batch::EndForm::kEnd ? "" : v.DrawingDir + v.DrawingList[i] + ".bak"));
  }
  if (!v.DrawingList.empty())
    Require(batch::ParseScript(batch::DrawingScript(v, v.DrawingList[0])).blocks.size() == 1);
}

void CheckWholeRun(FuzzedDataProvider& in) {
  const std::string script = DosPath(in, 20) + ".SCR";
  try {
    const std::string text = batch::WholeRunBatch(script);
    Require(LinesFit(text) && batch::ScriptNamedBy(text) == script);
  } catch (const RunTimeError&) {
    Require(batch::StartLine(script).size() > batch::kLongestBatchLine);
  }
}

void CheckPerDrawing(FuzzedDataProvider& in) {
  const std::string folder = DosPath(in, 6);
  const std::string id = batch::SetIdFrom(in.ConsumeIntegral<std::uint64_t>());
  Require(batch::IsSetId(id) && batch::IsStamp(batch::StampName(id), batch::StampText(id)) &&
          batch::IsSetEntry(batch::StampName(id)));
  const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 30);
  std::string text;
  try {
    text = batch::PerDrawingBatch(folder, id, count);
  } catch (const RunTimeError&) {
    // The longest lines: a drawing's REN lines hold the folder and the
    // number twice and the number once more, the message the folder once.
    const std::size_t f = batch::BatchLiteral(folder).size();
    const std::size_t number = batch::DrawingNumber(0, count).size();
    Require((count > 0 && 29 + 2 * f + 3 * number > batch::kLongestBatchLine) ||
            75 + f > batch::kLongestBatchLine);
    return;
  }
  Require(LinesFit(text));
  const auto set = batch::ReadSetBatch(text);
  Require(set && set->form == batch::SetForm::kStamped && set->folder == folder && set->id == id &&
          set->drawings.size() == count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = batch::DrawingNumber(i, count);
    Require(set->drawings[i].number == number && set->drawings[i].marker_base == folder + "\\" + number &&
            set->drawings[i].script == folder + "\\" + number + ".SCR");
    for (const batch::Marker marker : batch::kMarkers)
      Require(batch::IsSetEntry(number + std::string(batch::ExtensionOf(marker))));
  }
}

// Fuzzed lines: a start line taken is one the writer writes, and every
// drawing of a set read is named as the set's files are.
void CheckReaders(FuzzedDataProvider& in) {
  const std::string text = in.ConsumeRemainingBytesAsString();
  if (const auto script = batch::ScriptStartedBy(text)) Require(SameWords(batch::StartLine(*script), text));
  if (const auto word = batch::BatchWordText(text)) Require(batch::BatchLiteral(*word) == text);
  Require(batch::BatchWordText(batch::BatchLiteral(text)) == text);
  if (const auto set = batch::ReadSetBatch(text)) {
    for (const auto& drawing : set->drawings) {
      Require(drawing.number.size() >= 4 && drawing.number.size() <= 8 &&
              std::ranges::all_of(drawing.number, [](char c) { return c >= '0' && c <= '9'; }));
      Require(drawing.script == drawing.marker_base + ".SCR");
      Require(EqualIgnoringCase(drawing.marker_base, set->folder + "\\" + drawing.number));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      CheckScript(in);
      break;
    case 1:
      CheckWholeRun(in);
      break;
    case 2:
      CheckPerDrawing(in);
      break;
    default:
      CheckReaders(in);
      break;
  }
  return 0;
}
