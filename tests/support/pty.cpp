#include "support/pty.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utmp.h>

#include <stdexcept>
#include <utility>

extern char** environ;

namespace mirvadex::test_support {

namespace {

winsize SizeOf(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  return size;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

PseudoTerminal::PseudoTerminal(int rows, int cols) {
  winsize size = SizeOf(rows, cols);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) ::close(slave_);
  CloseMaster();
}

void PseudoTerminal::Resize(int rows, int cols) const {
  const winsize size = SizeOf(rows, cols);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

int PseudoTerminal::ReleaseMaster() { return std::exchange(master_, -1); }

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) ::close(std::exchange(master_, -1));
}

pid_t PseudoTerminal::Spawn(const Child& child) {
  std::vector<std::string> argv_text = child.argv;
  std::vector<std::string> env_text = child.env;
  const std::vector<char*> argv = Pointers(argv_text);
  const std::vector<char*> envp = Pointers(env_text);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::login_tty(slave_) != 0) ::_exit(125);
    if (child.stderr_fd >= 0) ::dup2(child.stderr_fd, STDERR_FILENO);
    if (child.stdin_fd >= 0) ::dup2(child.stdin_fd, STDIN_FILENO);
    if (!child.cwd.empty() && ::chdir(child.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(std::exchange(slave_, -1));
  return pid;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const auto& o : overrides) overridden = overridden || o.substr(0, o.find('=')) == name;
    if (!overridden) env.push_back(text);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

}  // namespace mirvadex::test_support
