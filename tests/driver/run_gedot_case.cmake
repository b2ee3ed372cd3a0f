# One run of the test program, as a CTest case:
#   cmake -DMPIEXEC=... -DFLAGS=a|b -DNP=k -DPROGRAM=... -DDIR=... -P run_gedot_case.cmake
# DIR is made afresh (with an empty log for several processes, which append to an existing
# one). The case fails unless the program ends with status 0, its standard output reports 32
# passed and 0 failed tests, and the log holds 32 "[OK]" lines.
foreach(v MPIEXEC NP PROGRAM DIR)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "run_gedot_case: ${v} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" flags "${FLAGS}")

file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
set(log "${DIR}/kvl_gedot_test.log")
if(NP GREATER 1)
  file(WRITE "${log}" "")
endif()

execute_process(COMMAND "${MPIEXEC}" -n ${NP} ${flags} "${PROGRAM}"
  WORKING_DIRECTORY "${DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT err STREQUAL "")
  message("standard error:\n${err}")
endif()

set(faults "")
if(NOT status STREQUAL "0")
  list(APPEND faults "exit status ${status}")
endif()
foreach(line "          Passed: 32" "          Failed: 0")
  string(FIND "\n${out}" "\n${line}\n" at)
  if(at EQUAL -1)
    list(APPEND faults "no line '${line}' on standard output")
  endif()
endforeach()
set(ok 0)
if(EXISTS "${log}")
  file(STRINGS "${log}" ok_lines REGEX "\\[OK\\]$")
  list(LENGTH ok_lines ok)
endif()
if(NOT ok EQUAL 32)
  list(APPEND faults "${ok} [OK] lines in the log, not 32")
endif()
if(faults)
  string(REPLACE ";" "\n  " faults "${faults}")
  message(FATAL_ERROR "kvl_gedot_test on ${NP} processes:\n  ${faults}")
endif()
