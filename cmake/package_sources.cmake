# cmake -DSOURCE_DIR=... -DOUTPUT=.../SOURCES.ZIP [-DGIT_EXECUTABLE=git]
#   -P package_sources.cmake
# Zips the project's sources: the files git tracks where the source folder
# is a git work tree, else the folders and files a build and its tests need.
# OUTPUT is replaced only when the zip's contents changed.

set(files "")
if(GIT_EXECUTABLE)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -c core.quotepath=off ls-files
    WORKING_DIRECTORY ${SOURCE_DIR}
    RESULT_VARIABLE git_result
    OUTPUT_VARIABLE git_files
    ERROR_QUIET)
  if(git_result EQUAL 0)
    string(REPLACE "\n" ";" files "${git_files}")
  endif()
endif()
if(files STREQUAL "")
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES false
    ${SOURCE_DIR}/cmake/* ${SOURCE_DIR}/src/* ${SOURCE_DIR}/tests/*
    ${SOURCE_DIR}/tools/* ${SOURCE_DIR}/bench/* ${SOURCE_DIR}/doc/*
    ${SOURCE_DIR}/.ci/*)
  list(FILTER files EXCLUDE REGEX "(^|/)__pycache__/")
  list(APPEND files CMakeLists.txt README.md LICENSE)
endif()

# A file deleted but not yet committed is still in git's list.
set(present "")
foreach(file IN LISTS files)
  if(NOT file STREQUAL "" AND EXISTS ${SOURCE_DIR}/${file} AND NOT IS_DIRECTORY ${SOURCE_DIR}/${file})
    list(APPEND present ${file})
  endif()
endforeach()
list(SORT present)
string(REPLACE ";" "\n" listing "${present}")

set(list_file ${OUTPUT}.files)
set(new_zip ${OUTPUT}.new)
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
file(WRITE ${list_file} "${listing}\n")
file(REMOVE ${new_zip})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${new_zip} --format=zip --files-from=${list_file}
  WORKING_DIRECTORY ${SOURCE_DIR}
  RESULT_VARIABLE tar_result)
if(NOT tar_result EQUAL 0)
  message(FATAL_ERROR "could not zip the sources into ${new_zip}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${new_zip} ${OUTPUT})
file(REMOVE ${new_zip} ${list_file})
