# Writes OUTPUT, a header with MIRVADEX_COMMIT: what `git describe` says of
# SOURCE_DIR's checkout (the last tag and the commits since, or the commit
# alone, "-dirty" with changes not committed), or "" outside a checkout of
# its own, such as an unpacked tarball. Run at every build; the header is
# only rewritten when its text changes, so nothing is recompiled for nothing.
cmake_minimum_required(VERSION 3.25)
set(commit "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE top_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  # A tarball unpacked inside some other checkout must not take its commit.
  if(top_status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(top_status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} describe --always --dirty
                    OUTPUT_VARIABLE described RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(status EQUAL 0)
      # Only what a ref name and a hash are made of reaches the C++ string.
      string(REGEX REPLACE "[^A-Za-z0-9._+/-]" "" commit "${described}")
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "#pragma once\n#define MIRVADEX_COMMIT \"@commit@\"\n" @ONLY)
