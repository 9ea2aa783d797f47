# The build identity compiled into the program: the version of project(), and the
# build number (commit count), revision (short commit hash) and branch of the git
# checkout the sources come from.
#
# The values are taken when CMake configures the build: a later commit or branch
# switch shows only after cmake runs again (it does so by itself when a CMake file
# changes; otherwise run it by hand). They go into one generated source,
# build_info.cpp, which configure_file rewrites only when a value changed, so a new
# build number recompiles that file alone. Outside a git checkout (or without git)
# the build is 0 and revision and branch are "unknown".

set(VELUNAR_BUILD_NUMBER 0)
set(VELUNAR_BUILD_REVISION "unknown")
set(VELUNAR_BUILD_BRANCH "unknown")

find_package(Git QUIET)

# Runs git with the arguments in the source folder; out is empty when it fails.
function(velunar_git_output out)
  set(${out} "" PARENT_SCOPE)
  if(NOT GIT_FOUND)
    return()
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  RESULT_VARIABLE status
                  OUTPUT_VARIABLE text
                  ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    set(${out} "${text}" PARENT_SCOPE)
  endif()
endfunction()

velunar_git_output(git_count rev-list --count HEAD)
# The program compares builds as 32-bit unsigned numbers.
if(git_count MATCHES "^[0-9]+$" AND git_count LESS_EQUAL 4294967295)
  set(VELUNAR_BUILD_NUMBER ${git_count})
endif()

velunar_git_output(git_revision rev-parse --short=8 HEAD)
if(git_revision MATCHES "^[0-9a-f]+$")
  set(VELUNAR_BUILD_REVISION ${git_revision})
endif()

velunar_git_output(git_branch rev-parse --abbrev-ref HEAD)
if(NOT git_branch STREQUAL "")
  # Branch names may hold characters that do not belong in a C++ string literal.
  string(REGEX REPLACE "[^A-Za-z0-9._/+-]" "_" VELUNAR_BUILD_BRANCH "${git_branch}")
endif()

set(VELUNAR_BUILD_INFO_SOURCE ${PROJECT_BINARY_DIR}/generated/build_info.cpp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_info.cpp.in ${VELUNAR_BUILD_INFO_SOURCE} @ONLY)

message(STATUS "Velunar ${PROJECT_VERSION} build ${VELUNAR_BUILD_NUMBER} (${VELUNAR_BUILD_REVISION}), ${VELUNAR_BUILD_BRANCH}")
