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
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
