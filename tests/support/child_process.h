// A step run in a forked child process, so that it can die part-way (see
// faulty_files.h) as a killed run would: no destructor runs in it, and
// nothing it left is put right. POSIX only.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/run_time_error.h"

namespace mirvadex::test_support {

// How the child ended: 0 when `step` returned, 1 when it raised a
// RunTimeError, 2 for another exception, its own exit status when it ended
// itself, -1 for a signal.
inline int RunInChild(const std::function<void()>& step) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    try {
      step();
    } catch (const platform::RunTimeError&) {
      status = 1;
    } catch (...) {
      status = 2;
    }
    std::_Exit(status);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace mirvadex::test_support
