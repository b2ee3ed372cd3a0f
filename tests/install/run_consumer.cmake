# Builds and runs a user's program against the library in one of three ways:
#   CASE=package      install, then a CMake project that finds the package
#   CASE=pkg_config   install, then a compiler command from pkg-config
#   CASE=subproject   a CMake project that adds the source tree, building a shared library
# In: CASE, BUILD_DIR (the library's build), SOURCE_DIR (the library's sources), CONSUMER_DIR,
#     WORK_DIR, CXX, MPI_CXX_COMPILER, MPIEXEC_EXECUTABLE.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(user_flags -O2 -march=native -ffp-contract=fast)
list(JOIN user_flags " " user_flags_text)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The user's program includes every installed header (or, built from the sources, korvel.hpp).
function(write_header_list root)
  set(text "// Written by the install test.\n#include <korvel/korvel.hpp>\n#include <korvel/kvl_version.hpp>\n")
  if(root)
    file(GLOB_RECURSE headers RELATIVE ${root} ${root}/korvel/*.hpp)
    list(SORT headers)
    foreach(h IN LISTS headers)
      string(APPEND text "#include <${h}>\n")
    endforeach()
  endif()
  file(WRITE ${WORK_DIR}/generated/installed_headers.hpp "${text}")
endfunction()

if(CASE STREQUAL "package" OR CASE STREQUAL "pkg_config")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  if(EXISTS ${prefix}/include/base OR EXISTS ${prefix}/include/korvel/korvel/base)
    message(FATAL_ERROR "headers installed outside include/korvel/base")
  endif()
  write_header_list(${prefix}/include)
endif()

if(CASE STREQUAL "package")
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR}/package -B ${WORK_DIR}/build -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${user_flags_text}"
    -DCMAKE_PREFIX_PATH=${prefix} -DKVL_GENERATED_DIR=${WORK_DIR}/generated)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  run(${WORK_DIR}/build/checks)
  run(${WORK_DIR}/build/plugin_main)
elseif(CASE STREQUAL "pkg_config")
  find_program(PKG_CONFIG pkg-config REQUIRED)
  file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib/*/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "${pc_dirs}")
  run(${PKG_CONFIG} --cflags korvel)
  separate_arguments(cflags UNIX_COMMAND "${run_output}")
  run(${PKG_CONFIG} --libs korvel)
  separate_arguments(libs UNIX_COMMAND "${run_output}")
  run(${PKG_CONFIG} --variable=libdir korvel)
  string(STRIP "${run_output}" libdir)
  run(${CXX} -std=c++20 ${user_flags} ${cflags} -I${WORK_DIR}/generated ${CONSUMER_DIR}/checks.cpp
    -o ${WORK_DIR}/checks ${libs} -Wl,-rpath,${libdir})
  run(${WORK_DIR}/checks)
elseif(CASE STREQUAL "subproject")
  write_header_list("")
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR}/subproject -B ${WORK_DIR}/build -G Ninja
    -DCMAKE_BUILD_TYPE= -DKVL_PARENT_BUILD_TYPE= -DBUILD_SHARED_LIBS=ON
    -DCMAKE_CXX_COMPILER=${CXX} -DMPI_CXX_COMPILER=${MPI_CXX_COMPILER} -DMPIEXEC_EXECUTABLE=${MPIEXEC_EXECUTABLE}
    -DKVL_SOURCE_DIR=${SOURCE_DIR} -DKVL_GENERATED_DIR=${WORK_DIR}/generated)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 4)
  file(GLOB library ${WORK_DIR}/build/korvel/libkorvel.so)
  if(NOT library)
    message(FATAL_ERROR "BUILD_SHARED_LIBS=ON did not build libkorvel.so")
  endif()
  find_program(READELF readelf REQUIRED)
  run(${READELF} -d ${library})
  if(NOT run_output MATCHES "Library soname: \\[libkorvel\\.so\\.[0-9]+\\.[0-9]+\\]")
    message(FATAL_ERROR "libkorvel.so has no versioned SONAME:\n${run_output}")
  endif()
  run(${WORK_DIR}/build/checks)
else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
