// What the DOSBox tests share: a program run without a terminal, DOSBox
// found and started headless, and the CR LF lines of a DOS file.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvadex::e2e {

// What a program wrote to its standard output, and how it ended.
struct Ran {
  bool started = false;
  int status = -1;  // the exit status, 128 + signal, or -1 after the timeout
  std::string out;
};

// Runs `argv` without a terminal: standard input from /dev/null, standard
// output and error into one pipe, only PATH and `env` in its environment.
Ran RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& cwd, std::chrono::seconds timeout);

// The DOSBox binary: $MIRVADEX_DOSBOX, or dosbox on the PATH.
std::optional<std::string> DosBoxBinary();
inline constexpr std::string_view kNoDosBox =
    "dosbox is not installed (Debian package dosbox): the run in DOS is not proven";

// Why a DOSBox run proves nothing, where DOSBox could not start here: it did
// not start, or it failed before its first command (`reached`) ran.
std::optional<std::string> CannotStart(const Ran& dosbox, bool reached);

// DOSBox's settings for a quick headless run, up to its [autoexec] section,
// which each test writes.
inline constexpr std::string_view kDosBoxSettings =
    "[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
    "[dos]\nxms=false\nems=false\numb=false\n[autoexec]\n";

// DOSBox's environment: headless, and with a HOME of its own (`box`) so that
// no user's DOSBox settings are read or written.
std::map<std::string, std::string> DosBoxEnv(const std::filesystem::path& box);

std::vector<std::string> SplitCrLf(const std::string& text);

}  // namespace mirvadex::e2e
