#include "mirvadex_fixture.h"

#include <algorithm>
#include <filesystem>

namespace mirvadex::e2e {

namespace {

void Line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

}  // namespace

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

std::string ExpectedScript(std::string_view dir, const std::vector<std::string>& names, std::string_view mode,
                           std::string_view layers, EndForm form) {
  std::string out;
  for (const auto& name : names) {
    const std::string path = std::string(dir) + name;
    const std::string bak = path + ".bak";
    for (std::string_view text :
         {std::string_view("2"), std::string_view(path), std::string_view("setvar regenmode 0"),
          std::string_view("layer"), mode, layers, std::string_view()}) {
      Line(out, text);
    }
    switch (form) {
      case EndForm::kEnd:
        Line(out, "END");
        break;
      case EndForm::kNone:
        for (std::string_view text : {"save", "", "quit", "y", "6", "3"}) Line(out, text);
        Line(out, bak);
        Line(out, "");
        Line(out, "");
        break;
      case EndForm::kClean:
        Line(out, "Wblock");
        Line(out, path);
        for (std::string_view text : {"Y", "*", "quit", "y", "6", "3"}) Line(out, text);
        Line(out, bak);
        Line(out, "");
        Line(out, "");
        break;
    }
  }
  Line(out, "0");
  return out;
}

std::string ExpectedBatch(std::string_view script_path) {
  std::string out;
  for (std::string_view text : {"echo off", "cls", "echo Mirvadex in Progress, Standby...", "CD\\ACAD"}) {
    Line(out, text);
  }
  Line(out, "ACAD ACAD " + std::string(script_path));
  return out;
}

std::string ExpectedPerDrawingBatch(std::string_view folder, std::string_view id, int count) {
  const std::string f(folder);
  std::string out;
  for (std::string_view text :
       {"echo off", "cls", "echo Mirvadex in Progress, Standby...", "C:", "CD \\ACAD"}) {
    Line(out, text);
  }
  Line(out, "IF NOT EXIST " + f + "\\" + std::string(id) + ".SET GOTO NOSET");
  Line(out, "IF NOT EXIST ACAD.COM IF NOT EXIST ACAD.EXE GOTO NOACAD");
  Line(out, "ECHO running>" + f + "\\RUNNING.NOW");
  for (int n = 1; n <= count; ++n) {
    const std::string number = std::string(4 - std::to_string(n).size(), '0') + std::to_string(n);
    const std::string base = f + "\\" + number;
    Line(out, "IF EXIST " + base + ".RUN REN " + base + ".RUN " + number + ".STP");
    Line(out, "IF EXIST " + base + ".TDO REN " + base + ".TDO " + number + ".RUN");
    Line(out, "IF EXIST " + base + ".RUN ACAD ACAD " + base + ".SCR");
    Line(out, "IF EXIST " + base + ".RUN REN " + base + ".RUN " + number + ".DON");
  }
  Line(out, "DEL " + f + "\\RUNNING.NOW");
  Line(out, "GOTO END");
  Line(out, ":NOSET");
  Line(out, "ECHO " + f + " holds no scripts of this batch file: run mirvadex --per-drawing again");
  Line(out, "GOTO END");
  Line(out, ":NOACAD");
  Line(out, "ECHO No ACAD.COM or ACAD.EXE in C:\\ACAD: no drawing started");
  Line(out, ":END");
  return out;
}

LaunchOptions MirvadexTest::Options() const {
  LaunchOptions options;
  options.drive_c = drive.root();
  options.cwd = drive.root();
  return options;
}

Session& MirvadexTest::Start(const LaunchOptions& options) {
  session_ = std::make_unique<Session>(options);
  return *session_;
}

void MirvadexTest::LayOutProjects(const std::vector<std::string>& host_names) {
  drive.MakeDir("ACAD/PROJECTS");
  for (const auto& name : host_names) drive.WriteFile("ACAD/PROJECTS/" + name, "AC1009 drawing " + name);
}

::testing::AssertionResult MirvadexTest::AtMenu() {
  auto text = s().WaitForText(3, 4, std::string(kMenuPrompt) + "? ");
  if (!text) return text;
  return s().WaitForCursor(3, kMenuAnswerCol);
}

::testing::AssertionResult MirvadexTest::ChooseLayers(std::string_view choice, std::string_view layers) {
  auto menu = AtMenu();
  if (!menu) return menu;
  s().Type(choice);
  s().Enter();
  auto prompt = s().WaitForCursor(6, 4);
  if (!prompt) return prompt;
  s().Type(layers);
  s().Enter();
  return AtDirectoryPrompt();
}

int RowWith(const Session& s, std::string_view text, int col) {
  for (int row = 1; row <= 25; ++row) {
    const auto at = s.Row(row).find(text);
    if (at != std::string::npos && (col == 0 || static_cast<int>(at) + 1 == col)) return row;
  }
  return 0;
}

std::string HostPathAsShown(const std::filesystem::path& path) {
  if (!UnderWine()) return path.string();
  std::string shown = "Z:" + path.string();
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string LayerLine(const std::string& script) {
  std::size_t at = 0;
  for (int line = 1; line < 6; ++line) at = script.find("\r\n", at) + 2;
  return script.substr(at, script.find("\r\n", at) - at);
}

::testing::AssertionResult MirvadexTest::AtDirectoryPrompt() {
  auto text = s().WaitForText(7, 4, std::string(kDirPrompt) + "? ");
  if (!text) return text;
  return s().WaitForCursor(7, kDirAnswerCol);
}

::testing::AssertionResult MirvadexTest::AnswerDirectoryAndPattern(std::string_view dir,
                                                                   std::string_view pattern) {
  s().Type(dir);
  s().Enter();
  auto asked = s().WaitForCursor(8, kPatternAnswerCol);
  if (!asked) return asked;
  s().Type(pattern);
  s().Enter();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult MirvadexTest::AnswerEndOption(std::string_view end) {
  auto asked = AtEndPrompt();
  if (!asked) return asked;
  s().Type(end);
  s().Enter();
  return AtScriptPrompt();
}

::testing::AssertionResult MirvadexTest::AnswerEndOptionAndScript(std::string_view end,
                                                                  std::string_view script) {
  auto named = AnswerEndOption(end);
  if (!named) return named;
  s().Type(script);
  s().Enter();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult MirvadexTest::RunDefaultJob(std::string_view choice, std::string_view layers) {
  auto chosen = ChooseLayers(choice, layers);
  if (!chosen) return chosen;
  auto answered = AnswerDirectoryAndPattern("", "");
  if (!answered) return answered;
  auto ended = AnswerEndOptionAndScript("e");
  if (!ended) return ended;
  return s().WaitForText(18, 4, kComplete);
}

void MirvadexTest::ExpectTerminalRestored() {
  const std::string& out = s().received();
  EXPECT_TRUE(s().cursor_visible()) << s().Dump();
  const auto hidden = out.rfind("\x1b[?25l");
  const auto shown = out.rfind("\x1b[?25h");
  EXPECT_NE(shown, std::string::npos) << "the cursor was never shown";
  if (hidden != std::string::npos && shown != std::string::npos) {
    EXPECT_GT(shown, hidden) << "the cursor was hidden last";
  }
  EXPECT_TRUE(s().ModesAsFound());
  // The rest are the POSIX terminal's own sequences; under wine the console
  // chooses what to send.
  if (UnderWine()) return;
  // The last cursor-shape request (DECSCUSR, ESC [ n SP q) must be the
  // terminal's own shape.
  std::string last_shape = "none";
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    const std::size_t digits = out.find_first_not_of("0123456789", at + 2);
    if (digits != std::string::npos && out.compare(digits, 2, " q") == 0) {
      last_shape = out.substr(at + 2, digits - at - 2);
    }
  }
  EXPECT_EQ(last_shape, "0") << "the last cursor shape request was not DECSCUSR 0";
  // Alt and Meta as an Esc prefix while running, the user's setting after.
  const auto meta_on = out.rfind("\x1b[?1036;1039h");
  const auto meta_back = out.rfind("\x1b[?1036;1039r");
  if (meta_on != std::string::npos) {
    EXPECT_TRUE(meta_back != std::string::npos && meta_back > meta_on)
        << "xterm's Meta modes were not restored";
  }
  const auto cursor_colour = out.rfind("\x1b]12;");
  if (cursor_colour != std::string::npos) {
    const auto reset = out.rfind("\x1b]112\x1b\\");
    EXPECT_TRUE(reset != std::string::npos && reset > cursor_colour) << "the cursor colour was not reset";
  }
  // Every synchronized frame ended once, and no end without a begin (kitty
  // logs one).
  EXPECT_EQ(Occurrences(out, "\x1b[?2026l"), Occurrences(out, "\x1b[?2026h"));
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace mirvadex::e2e
