// The command in a job object, which ends as a whole and dies with this
// program. The console's control events (Ctrl-C, Ctrl-Break, its window
// closed) set an event that the one wait takes with the process's handle.
#include "platform/process/processes.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace mirvadex::platform {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How long processes ended by TerminateJobObject are given to be gone, and
// how often an end looks at the job again.
constexpr milliseconds kKillWait{5000};
constexpr milliseconds kEndPoll{20};

std::atomic<bool> interrupted{false};
std::atomic<HANDLE> interrupt_event{nullptr};

BOOL WINAPI OnControl(DWORD) {
  interrupted.store(true);
  if (const HANDLE event = interrupt_event.load()) ::SetEvent(event);
  return TRUE;  // this program ends the tree and then itself
}

[[noreturn]] void RaiseLastError(const std::string& what) {
  throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), wide);
  return out;
}

std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int narrow = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(narrow), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), narrow, nullptr, nullptr);
  return out;
}

// One word of a command line as the C runtime's parse reads it back:
// quoted when it holds a blank or a quote, a quote escaped by a backslash,
// and the backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) return word;
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text.push_back(c);
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

// A handle closed however the scope is left.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() {
    if (h != nullptr) ::CloseHandle(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

HANDLE OpenAppending(const std::filesystem::path& file, bool inheritable) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inheritable ? TRUE : FALSE};
  const HANDLE handle = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &attributes, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) RaiseLastError(Narrow(file.native()));
  return handle;
}

class WindowsTree final : public ProcessTree {
 public:
  WindowsTree(HANDLE job, HANDLE process, DWORD id) : job_(job), process_(process), id_(id) {}
  ~WindowsTree() override { End(milliseconds{0}); }

  Waited Wait(milliseconds timeout) override;
  bool End(milliseconds grace) override;
  std::optional<int> ExitStatus() const override { return status_; }
  long Id() const override { return static_cast<long>(id_); }

 private:
  void TakeStatus();
  bool JobEmpty() const;
  bool WaitEmpty(milliseconds timeout) const;
  void AskToClose() const;

  Handle job_;
  Handle process_;
  DWORD id_;
  std::optional<int> status_;
};

void WindowsTree::TakeStatus() {
  if (status_ || ::WaitForSingleObject(process_.h, 0) != WAIT_OBJECT_0) return;
  DWORD code = 0;
  ::GetExitCodeProcess(process_.h, &code);
  status_ = static_cast<int>(code);
}

bool WindowsTree::JobEmpty() const {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!::QueryInformationJobObject(job_.h, JobObjectBasicAccountingInformation, &info, sizeof info,
                                   nullptr)) {
    return ::WaitForSingleObject(process_.h, 0) == WAIT_OBJECT_0;
  }
  return info.ActiveProcesses == 0;
}

bool WindowsTree::WaitEmpty(milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (!JobEmpty()) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left <= milliseconds{0}) return false;
    ::Sleep(static_cast<DWORD>(std::min(left, kEndPoll).count()));
  }
  return true;
}

// The polite end of a program with windows (DOSBox's, say): WM_CLOSE to
// each top-level window of the job's processes.
void WindowsTree::AskToClose() const {
  struct Ids {
    JOBOBJECT_BASIC_PROCESS_ID_LIST list;
    ULONG_PTR more[255];
  } ids{};
  ids.list.NumberOfAssignedProcesses = 256;
  if (!::QueryInformationJobObject(job_.h, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return;
  std::vector<DWORD> members;
  for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
    members.push_back(static_cast<DWORD>(ids.list.ProcessIdList[i]));
  }
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        const auto& in_job = *reinterpret_cast<const std::vector<DWORD>*>(context);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (std::find(in_job.begin(), in_job.end(), owner) != in_job.end()) {
          ::PostMessageW(window, WM_CLOSE, 0, 0);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&members));
}

ProcessTree::Waited WindowsTree::Wait(milliseconds timeout) {
  TakeStatus();
  if (status_) return Waited::kEnded;
  if (interrupted.load()) return Waited::kInterrupted;
  const HANDLE handles[] = {process_.h, interrupt_event.load()};
  const auto ms = static_cast<DWORD>(std::clamp<milliseconds::rep>(timeout.count(), 0, 0x7fffffff));
  const DWORD woke = ::WaitForMultipleObjects(2, handles, FALSE, ms);
  TakeStatus();
  if (status_) return Waited::kEnded;
  return woke == WAIT_OBJECT_0 + 1 ? Waited::kInterrupted : Waited::kTimedOut;
}

bool WindowsTree::End(milliseconds grace) {
  if (JobEmpty()) {
    TakeStatus();
    return true;
  }
  // A console program in the command's process group takes Ctrl-Break as
  // Ctrl-C; a program with windows is asked to close them.
  ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, id_);
  AskToClose();
  if (!WaitEmpty(grace)) {
    ::TerminateJobObject(job_.h, 1);
    if (!WaitEmpty(kKillWait)) return false;
  }
  ::WaitForSingleObject(process_.h, static_cast<DWORD>(kKillWait.count()));
  TakeStatus();
  return true;
}

class WindowsProcesses final : public Processes {
 public:
  WindowsProcesses() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (event_.h == nullptr) RaiseLastError("CreateEvent");
    HANDLE expected = nullptr;
    if (!interrupt_event.compare_exchange_strong(expected, event_.h)) {
      throw std::logic_error("one Processes at a time");
    }
    interrupted.store(false);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
  }
  ~WindowsProcesses() override {
    ::SetConsoleCtrlHandler(OnControl, FALSE);
    interrupt_event.store(nullptr);
  }

  std::unique_ptr<ProcessTree> Start(const std::vector<std::string>& command,
                                     const std::filesystem::path& output) override;
  bool Interrupted() const override { return interrupted.load(); }
  Clock::time_point Now() const override { return Clock::now(); }
  std::chrono::system_clock::time_point TimeOfDay() const override {
    return std::chrono::system_clock::now();
  }

 private:
  Handle event_;
};

std::unique_ptr<ProcessTree> WindowsProcesses::Start(const std::vector<std::string>& command,
                                                     const std::filesystem::path& output) {
  if (command.empty()) throw std::invalid_argument("no command");
  std::wstring line;
  for (const auto& word : command) line += (line.empty() ? L"" : L" ") + Quoted(Widen(word));
  const Handle out(OpenAppending(output, true));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const Handle in(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (job.h == nullptr) RaiseLastError("CreateJobObject");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.h;
  startup.hStdOutput = out.h;
  startup.hStdError = out.h;
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts escapes it;
  // in a process group of its own, which Ctrl-Break reaches alone.
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        nullptr, &startup, &started)) {
    RaiseLastError(command.front());
  }
  const Handle thread(started.hThread);
  if (!::AssignProcessToJobObject(job.h, started.hProcess)) {
    ::TerminateProcess(started.hProcess, 1);
    ::CloseHandle(started.hProcess);
    RaiseLastError("AssignProcessToJobObject");
  }
  ::ResumeThread(thread.h);
  auto tree = std::make_unique<WindowsTree>(job.h, started.hProcess, started.dwProcessId);
  job.h = nullptr;  // the tree's now
  return tree;
}

}  // namespace

std::unique_ptr<Processes> MakeProcesses() { return std::make_unique<WindowsProcesses>(); }

void AppendToFile(const std::filesystem::path& file, const std::string& bytes) {
  const Handle handle(OpenAppending(file, false));
  DWORD written = 0;
  if (!::WriteFile(handle.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    RaiseLastError(Narrow(file.native()));
  }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> words;
  if (wide != nullptr && count == argc) {
    for (int i = 0; i < count; ++i) words.push_back(Narrow(wide[i]));
  } else {
    words.assign(argv, argv + argc);
  }
  if (wide != nullptr) ::LocalFree(wide);
  return words;
}

}  // namespace mirvadex::platform
