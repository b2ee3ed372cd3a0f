# Builds and runs a user's program against the library in one of these ways:
#   CASE=package            install, then a CMake project that finds the package
#   CASE=pkg_config         install, then compiler commands from pkg-config (the README's)
#   CASE=subproject         a CMake project that adds the source tree, building a shared
#                           library, then installs it into WORK_DIR/prefix for the two below
#   CASE=shared_package     the package case on the shared install, found as `korvel`
#   CASE=shared_pkg_config  the pkg-config case on the shared install
# The programs run without LD_LIBRARY_PATH: an installed shared library must be found through
# what the package or the .pc file give. The example program is the README's cpp block.
# In: CASE, BUILD_DIR (the library's build), SOURCE_DIR (the library's sources), CONSUMER_DIR,
#     WORK_DIR, CXX, MPI_CXX_COMPILER, MPIEXEC_EXECUTABLE, MPIEXEC_FLAGS, SHARED_PREFIX (the
#     subproject case's install, for the shared cases).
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

# A user's program, started as a user would: no library path from the environment.
function(run_program)
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${ARGN})
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

# The example on two processes; it says "right" when its results are.
function(run_example program)
  run_program(${MPIEXEC_EXECUTABLE} -n 2 ${MPIEXEC_FLAGS} ${program})
  if(NOT run_output MATCHES ": right")
    message(FATAL_ERROR "the example printed:\n${run_output}")
  endif()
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

# The README's example: its first cpp block.
function(write_example)
  file(READ ${SOURCE_DIR}/README.md readme)
  string(FIND "${readme}" "```cpp\n" start)
  if(start LESS 0)
    message(FATAL_ERROR "README.md holds no cpp block")
  endif()
  math(EXPR start "${start} + 7")
  string(SUBSTRING "${readme}" ${start} -1 rest)
  string(FIND "${rest}" "\n```" end)
  string(SUBSTRING "${rest}" 0 ${end} code)
  file(WRITE ${WORK_DIR}/generated/example.cpp "${code}\n")
endfunction()

# The package consumer against the install at `root`, asked for as `name`.
function(package_consumer root name)
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR}/package -B ${WORK_DIR}/build -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${user_flags_text}"
    -DCMAKE_PREFIX_PATH=${root} -DKVL_GENERATED_DIR=${WORK_DIR}/generated -DKVL_FIND_NAME=${name})
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
  run_program(${WORK_DIR}/build/checks)
  run_program(${WORK_DIR}/build/plugin_main)
  run_example(${WORK_DIR}/build/example)
endfunction()

# The pkg-config consumer against the install at `root`: the checks with the user's flags, the
# example with the README's command as a shell runs it.
function(pkg_config_consumer root)
  find_program(PKG_CONFIG pkg-config REQUIRED)
  file(GLOB pc_dirs ${root}/lib*/pkgconfig ${root}/lib/*/pkgconfig)
  file(READ ${pc_dirs}/korvel.pc pc)
  if(pc MATCHES "\nLibs:[^\n]*/[^ \n]*\\.(so|a)")
    message(FATAL_ERROR "korvel.pc names a library by its path:\n${pc}")
  endif()
  set(ENV{PKG_CONFIG_PATH} "${pc_dirs}")
  run(${PKG_CONFIG} --cflags korvel)
  separate_arguments(cflags UNIX_COMMAND "${run_output}")
  run(${PKG_CONFIG} --libs korvel)
  separate_arguments(libs UNIX_COMMAND "${run_output}")
  run(${CXX} -std=c++20 ${user_flags} ${cflags} -I${WORK_DIR}/generated ${CONSUMER_DIR}/checks.cpp
    -o ${WORK_DIR}/checks ${libs})
  run_program(${WORK_DIR}/checks)
  unset(ENV{PKG_CONFIG_PATH})
  # The README's two lines, its /opt/korvel being `root`, on its app.cpp.
  file(READ ${SOURCE_DIR}/README.md readme)
  if(NOT readme MATCHES "\n    (export PKG_CONFIG_PATH=[^\n]*)\n    ([^\n]*pkg-config --cflags --libs korvel[^\n]*)\n")
    message(FATAL_ERROR "README.md holds no pkg-config command")
  endif()
  string(REPLACE "/opt/korvel" "${root}" command "${CMAKE_MATCH_1}\n${CMAKE_MATCH_2}\n")
  file(MAKE_DIRECTORY ${WORK_DIR}/app)
  file(COPY_FILE ${WORK_DIR}/generated/example.cpp ${WORK_DIR}/app/app.cpp)
  run(sh -c "${command}" WORKING_DIRECTORY ${WORK_DIR}/app)
  run_example(${WORK_DIR}/app/app)
endfunction()

write_example()
if(CASE STREQUAL "package" OR CASE STREQUAL "pkg_config")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  if(EXISTS ${prefix}/include/base OR EXISTS ${prefix}/include/korvel/korvel/base)
    message(FATAL_ERROR "headers installed outside include/korvel/base")
  endif()
  write_header_list(${prefix}/include)
endif()

if(CASE STREQUAL "package")
  package_consumer(${prefix} KORVEL)
elseif(CASE STREQUAL "pkg_config")
  pkg_config_consumer(${prefix})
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
  run(${CMAKE_COMMAND} --install ${WORK_DIR}/build --prefix ${prefix})
elseif(CASE STREQUAL "shared_package" OR CASE STREQUAL "shared_pkg_config")
  file(GLOB library ${SHARED_PREFIX}/lib*/libkorvel.so ${SHARED_PREFIX}/lib/*/libkorvel.so)
  if(NOT library)
    message(FATAL_ERROR "no shared library installed in ${SHARED_PREFIX}")
  endif()
  write_header_list(${SHARED_PREFIX}/include)
  if(CASE STREQUAL "shared_package")
    package_consumer(${SHARED_PREFIX} korvel)
  else()
    pkg_config_consumer(${SHARED_PREFIX})
  endif()
else()
  message(FATAL_ERROR "unknown CASE '${CASE}'")
endif()
