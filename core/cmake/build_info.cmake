# Writes the library's build identity header (OUT) from the project version (VERSION) and the
# repository at SRC: build number (commit count), revision (first eight hex digits) and the
# build time. Outside a git checkout both read "unknown". The header is rewritten only when
# the version, build number or revision changed, so an unchanged tree does not relink.
set(build_number "unknown")
set(revision "unknown")
find_program(GIT_EXECUTABLE git)
if(GIT_EXECUTABLE)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} rev-list --count HEAD
    OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND out MATCHES "^[0-9]+$")
    set(build_number "${out}")
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} rev-parse --short=8 HEAD
    OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${out}" 0 8 revision)
  endif()
endif()
set(identity "${VERSION}.${build_number}-${revision}")
if(EXISTS "${OUT}")
  file(STRINGS "${OUT}" old REGEX "QUILLON_LIB_VERSION ")
  if(old MATCHES "\"${identity}\"")
    return()
  endif()
endif()
execute_process(COMMAND date +%Y-%m-%dT%H:%M:%S%:z
  OUTPUT_VARIABLE build_time RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT build_time MATCHES "^[0-9]+-[0-9]+-[0-9]+T")
  string(TIMESTAMP build_time "%Y-%m-%dT%H:%M:%SZ" UTC)
endif()
file(WRITE "${OUT}.tmp" "// Generated when the library is built; do not edit.
#pragma once
#define QUILLON_LIB_VERSION \"${identity}\"
#define QUILLON_LIB_BUILD_TIME \"${build_time}\"
")
file(RENAME "${OUT}.tmp" "${OUT}")
