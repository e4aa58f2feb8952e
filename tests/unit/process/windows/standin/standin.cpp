// A stand-in for the command a watch runs, for the Windows process tests:
//   standin tree FILE      starts "standin sleep", writes its process id to
//                          FILE, and sleeps
//   standin stubborn FILE  the same, both ignoring Ctrl-Break
//   standin polite FILE    writes its process id to FILE, and says so on
//                          standard output when Ctrl-Break asks it to end,
//                          and ends
//   standin window FILE    opens a window, writes its process id to FILE,
//                          and says so on standard output when the window is
//                          asked to close, and ends
//   standin exit FILE N    writes a line to standard output and one to
//                          standard error, leaves "standin sleep" behind (its
//                          id in FILE) and ends with status N
//   standin sleep          sleeps
//   standin dudu FOLDER DRAWINGS
//                          renames a per-drawing set's markers in FOLDER as
//                          C:\DUDU does, and for AutoCAD appends " saved" to
//                          each drawing in DRAWINGS, or waits for ever on one
//                          that a line of FOLDER\..\HANG.TXT names as its
//                          script does (c:\acad\projects\PLAN2)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void WriteFileText(const char* file, const std::string& text) {
  const std::string partial = std::string(file) + ".part";
  if (FILE* out = std::fopen(partial.c_str(), "wb")) {
    std::fputs(text.c_str(), out);
    std::fclose(out);
    ::MoveFileExA(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING);
  }
}

void StartSleeper(const char* pid_file) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
    std::exit(2);
  }
  WriteFileText(pid_file, std::to_string(started.dwProcessId) + "\n");
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
}

BOOL WINAPI Ignore(DWORD) { return TRUE; }

BOOL WINAPI Polite(DWORD event) {
  if (event != CTRL_BREAK_EVENT) return FALSE;
  std::fputs("asked politely\n", stdout);
  std::fflush(stdout);
  ::ExitProcess(0);
}

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CLOSE) {
    std::fputs("closed politely\n", stdout);
    std::fflush(stdout);
    ::ExitProcess(0);
  }
  return ::DefWindowProcW(window, message, w, l);
}

void RunWindow(const char* pid_file) {
  WNDCLASSW type{};
  type.lpfnWndProc = OnMessage;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.lpszClassName = L"MirvadexStandIn";
  ::RegisterClassW(&type);
  ::CreateWindowExW(0, type.lpszClassName, L"stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                    type.hInstance, nullptr);
  WriteFileText(pid_file, std::to_string(::GetCurrentProcessId()) + "\n");
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
}

namespace fs = std::filesystem;

// The lines of a text file, without their CR LF.
std::vector<std::string> Lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<fs::path> WithExtension(const fs::path& folder, const char* extension) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

void RunDudu(const fs::path& folder, const fs::path& drawings) {
  std::ofstream(folder / "RUNNING.NOW", std::ios::binary) << "running\r\n";
  for (const auto& run : WithExtension(folder, ".RUN"))
    fs::rename(run, fs::path(run).replace_extension(".STP"));
  const std::vector<std::string> hang = Lines(folder.parent_path() / "HANG.TXT");
  for (const auto& to_do : WithExtension(folder, ".TDO")) {
    const fs::path running = fs::path(to_do).replace_extension(".RUN");
    fs::rename(to_do, running);
    const std::vector<std::string> script = Lines(fs::path(to_do).replace_extension(".SCR"));
    const std::string drawing = script.size() > 1 ? script[1] : "";
    if (std::find(hang.begin(), hang.end(), drawing) != hang.end()) ::Sleep(INFINITE);
    ::Sleep(100);
    std::ofstream(drawings / (drawing.substr(drawing.find_last_of('\\') + 1) + ".DWG"),
                  std::ios::binary | std::ios::app)
        << " saved\r\n";
    fs::rename(running, fs::path(to_do).replace_extension(".DON"));
  }
  fs::remove(folder / "RUNNING.NOW");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sleep") {
    ::Sleep(60000);
  } else if (mode == "tree" && argc == 3) {
    StartSleeper(argv[2]);
    ::Sleep(60000);
  } else if (mode == "stubborn" && argc == 3) {
    ::SetConsoleCtrlHandler(Ignore, TRUE);
    StartSleeper(argv[2]);
    ::Sleep(60000);
  } else if (mode == "polite" && argc == 3) {
    ::SetConsoleCtrlHandler(Polite, TRUE);
    WriteFileText(argv[2], std::to_string(::GetCurrentProcessId()) + "\n");
    ::Sleep(60000);
  } else if (mode == "dudu" && argc == 4) {
    RunDudu(argv[2], argv[3]);
  } else if (mode == "window" && argc == 3) {
    RunWindow(argv[2]);
  } else if (mode == "exit" && argc == 4) {
    std::fputs("said\n", stdout);
    std::fflush(stdout);
    std::fputs("complained\n", stderr);
    StartSleeper(argv[2]);
    return std::atoi(argv[3]);
  } else {
    return 2;
  }
  return 0;
}
