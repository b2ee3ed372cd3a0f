# Test registration helpers.
#
#   kvl_add_gtest(NAME SOURCES src... [TIMEOUT s] [LIBS lib...] [LAUNCHES_MPI])
#     A GoogleTest program run as one CTest case (serial; no MPI start-up). In a sanitizer
#     build it also checks for leaks, unless it starts MPI jobs of its own (LAUNCHES_MPI): the
#     MPI library keeps allocations alive until exit.
#   kvl_add_mpi_gtest(NAME NP n [NP n...] SOURCES src... [TIMEOUT s] [LIBS lib...])
#     A GoogleTest program with an MPI-aware main, run under `mpiexec -n n` for each n.
#   kvl_add_mpi_test(NAME NP n COMMAND target args... [TIMEOUT s] [WILL_FAIL] [PASS_REGEX r] [FAIL_REGEX r])
#     Runs a built target under mpiexec; for paths that end the job.
#
# Every job runs as `mpiexec -n n ${MPIEXEC_PREFLAGS} program`. OpenMPI's launcher also gets
# --oversubscribe (it refuses more processes than it counts slots) and --bind-to none (CTest
# runs several jobs at once, and OpenMPI would bind each job's processes to the same cores).
# Cases run under mpiexec carry the label `mpi`; the subsystem labels come from the folders
# (tests/CMakeLists.txt).
find_package(GTest REQUIRED)
set(KVL_TEST_TIMEOUT 120 CACHE STRING "Default timeout of a test case, seconds")

set(KVL_MPIEXEC_FLAGS ${MPIEXEC_PREFLAGS})
execute_process(COMMAND ${MPIEXEC_EXECUTABLE} --version OUTPUT_VARIABLE kvl_mpiexec_version
  ERROR_QUIET)
if(kvl_mpiexec_version MATCHES "OpenRTE|Open MPI|open-mpi")
  foreach(flag --oversubscribe "--bind-to;none")
    list(GET flag 0 name)
    if(NOT name IN_LIST KVL_MPIEXEC_FLAGS)
      list(APPEND KVL_MPIEXEC_FLAGS ${flag})
    endif()
  endforeach()
endif()

function(kvl_add_gtest name)
  cmake_parse_arguments(A "LAUNCHES_MPI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${KVL_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE korvel korvel_flags GTest::gtest GTest::gtest_main ${A_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(KVL_SANITIZE AND NOT A_LAUNCHES_MPI)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
  endif()
endfunction()

function(kvl_add_mpi_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "NP;SOURCES;LIBS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${KVL_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${A_SOURCES} ${KVL_TEST_SUPPORT_DIR}/mpi_gtest_main.cpp)
  target_link_libraries(${name} PRIVATE korvel korvel_flags GTest::gtest ${A_LIBS})
  foreach(np ${A_NP})
    add_test(NAME ${name}_np${np}
      COMMAND ${MPIEXEC_EXECUTABLE} ${MPIEXEC_NUMPROC_FLAG} ${np} ${KVL_MPIEXEC_FLAGS} $<TARGET_FILE:${name}>)
    set_tests_properties(${name}_np${np} PROPERTIES TIMEOUT ${A_TIMEOUT} PROCESSORS ${np})
    set_property(TEST ${name}_np${np} APPEND PROPERTY LABELS mpi)
  endforeach()
endfunction()

function(kvl_add_mpi_test name)
  cmake_parse_arguments(A "WILL_FAIL" "NP;TIMEOUT" "COMMAND;PASS_REGEX;FAIL_REGEX" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${KVL_TEST_TIMEOUT})
  endif()
  list(POP_FRONT A_COMMAND target)
  add_test(NAME ${name}
    COMMAND ${MPIEXEC_EXECUTABLE} ${MPIEXEC_NUMPROC_FLAG} ${A_NP} ${KVL_MPIEXEC_FLAGS} $<TARGET_FILE:${target}> ${A_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} PROCESSORS ${A_NP})
  set_property(TEST ${name} APPEND PROPERTY LABELS mpi)
  if(A_WILL_FAIL)
    set_tests_properties(${name} PROPERTIES WILL_FAIL TRUE)
  endif()
  if(A_PASS_REGEX)
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${A_PASS_REGEX}")
  endif()
  if(A_FAIL_REGEX)
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "${A_FAIL_REGEX}")
  endif()
endfunction()
