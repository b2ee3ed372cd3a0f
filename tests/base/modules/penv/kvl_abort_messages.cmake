# kvl_add_abort_messages(PREFIX PROGRAM NP case message [case message ...])
# Each case of PROGRAM (its first argument) ends the job: one CTest case expects a non-zero
# status, one expects the message (taken literally) in the output.
function(kvl_add_abort_messages prefix program np)
  set(table ${ARGN})
  while(table)
    list(POP_FRONT table case message)
    kvl_add_mpi_test(${prefix}_${case}_status NP ${np} COMMAND ${program} ${case} TIMEOUT 30 WILL_FAIL)
    string(REGEX REPLACE "([][.*+?^$()|\\])" "\\\\\\1" regex "${message}")
    kvl_add_mpi_test(${prefix}_${case}_print NP ${np} COMMAND ${program} ${case} TIMEOUT 30 PASS_REGEX "${regex}")
  endwhile()
endfunction()
