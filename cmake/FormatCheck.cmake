# Fails when any C++ source of the project differs from clang-format's output.
cmake_policy(VERSION 3.25)
# The folders are the ones scripts/format.sh formats.
include(${CMAKE_CURRENT_LIST_DIR}/SourceFolders.cmake)
set(patterns)
foreach(dir ${LUMELO_SOURCE_FOLDERS})
  list(APPEND patterns ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.h)
endforeach()
file(GLOB_RECURSE sources ${patterns})
# A new top-level folder with code must join the list.
file(GLOB children LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(child ${children})
  if(IS_DIRECTORY ${SOURCE_DIR}/${child} AND NOT child MATCHES "^(build|\\.)"
     AND NOT child IN_LIST LUMELO_SOURCE_FOLDERS)
    file(GLOB_RECURSE stray ${SOURCE_DIR}/${child}/*.cpp ${SOURCE_DIR}/${child}/*.h)
    if(stray)
      message(FATAL_ERROR "${child}/ holds C++ sources but is not in cmake/SourceFolders.cmake")
    endif()
  endif()
endforeach()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                RESULT_VARIABLE result ERROR_VARIABLE diagnostics)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Sources are not formatted (run scripts/format.sh):\n${diagnostics}")
endif()
