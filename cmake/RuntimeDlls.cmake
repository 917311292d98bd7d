# Copies the DLLs a Windows program needs beside it: every DLL it imports,
# and every DLL those import, that is found in SEARCH_DIRS (the cross-built
# libraries and the compiler's runtime). DLLs found nowhere there are the
# system's own (KERNEL32.dll, USER32.dll, msvcrt.dll, ...) and stay out.
#
#   cmake -DOBJDUMP=<x86_64-w64-mingw32-objdump> -DPROGRAM=<file.exe>
#         -DDESTINATION=<folder> -DSEARCH_DIRS=<dir>|<dir>... -P RuntimeDlls.cmake
#
# Windows compares DLL names without regard to case; so does this search.

cmake_policy(VERSION 3.20)
string(REPLACE "|" ";" _dirs "${SEARCH_DIRS}")
set(_known)
foreach(_dir IN LISTS _dirs)
  file(GLOB _dlls "${_dir}/*.dll")
  foreach(_dll IN LISTS _dlls)
    get_filename_component(_name "${_dll}" NAME)
    string(TOLOWER "${_name}" _key)
    if(NOT _key IN_LIST _known)  # the first folder that has it wins
      list(APPEND _known "${_key}")
      set("_path_of_${_key}" "${_dll}")
    endif()
  endforeach()
endforeach()

set(_queue "${PROGRAM}")
set(_seen)
while(_queue)
  list(POP_FRONT _queue _file)
  execute_process(COMMAND "${OBJDUMP}" -p "${_file}" OUTPUT_VARIABLE _dump RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${_file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" _imports "${_dump}")
  foreach(_import IN LISTS _imports)
    string(REGEX REPLACE "^DLL Name: *" "" _name "${_import}")
    string(STRIP "${_name}" _name)
    string(TOLOWER "${_name}" _key)
    if(_key IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen "${_key}")
    if(DEFINED "_path_of_${_key}")
      set(_source "${_path_of_${_key}}")
      get_filename_component(_file_name "${_source}" NAME)
      file(COPY_FILE "${_source}" "${DESTINATION}/${_file_name}" ONLY_IF_DIFFERENT)
      list(APPEND _queue "${_source}")
    endif()
  endforeach()
endwhile()
