// Names the routine that is running, for the report of a failure that cannot
// be recovered from. A routine left by a failure keeps its name on record.
#pragma once

#include <exception>
#include <string_view>

#include "dialogue/program.h"

namespace mirvadex::dialogue {

class Program::RoutineScope {
 public:
  RoutineScope(Program& program, std::string_view name)
      : current_(program.current_routine_), previous_(current_), exceptions_(std::uncaught_exceptions()) {
    current_ = name;
  }
  ~RoutineScope() {
    if (std::uncaught_exceptions() == exceptions_) current_ = previous_;
  }
  RoutineScope(const RoutineScope&) = delete;
  RoutineScope& operator=(const RoutineScope&) = delete;

 private:
  std::string_view& current_;
  std::string_view previous_;
  int exceptions_;
};

}  // namespace mirvadex::dialogue
