# Installation: the library, its public headers, the CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS korvel korvel_flags EXPORT KORVELTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Public headers: korvel.hpp and what it reaches, found when installing (KorvelInstallHeaders.cmake).
install(CODE "
  set(KVL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
  set(KVL_INCLUDE_DEST \"${CMAKE_INSTALL_INCLUDEDIR}/korvel\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/KorvelInstallHeaders.cmake\")")
install(FILES ${PROJECT_BINARY_DIR}/generated/korvel/kvl_version.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/korvel)

set(KVL_CMAKE_DEST ${CMAKE_INSTALL_LIBDIR}/cmake/KORVEL)
install(EXPORT KORVELTargets NAMESPACE korvel:: DESTINATION ${KVL_CMAKE_DEST})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KORVELConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KORVELConfig.cmake INSTALL_DESTINATION ${KVL_CMAKE_DEST})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KORVELConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
# find_package(korvel) in lower case finds the same package through two forwarding files.
file(WRITE ${PROJECT_BINARY_DIR}/korvel-config.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/KORVELConfig.cmake\")\n")
file(WRITE ${PROJECT_BINARY_DIR}/korvel-config-version.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/KORVELConfigVersion.cmake\")\n")
install(FILES ${PROJECT_BINARY_DIR}/KORVELConfig.cmake ${PROJECT_BINARY_DIR}/KORVELConfigVersion.cmake
  ${PROJECT_BINARY_DIR}/korvel-config.cmake ${PROJECT_BINARY_DIR}/korvel-config-version.cmake
  DESTINATION ${KVL_CMAKE_DEST})

# pkg-config: the prefix is found from the file's own place, so an installed tree can move.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KVL_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH up /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(KVL_PC_PREFIX "\${pcfiledir}/${up}")
endif()

# Libraries as -l names, with -L only for a folder the compiler does not search by itself, so
# the file names no library path of this machine where the name serves.
function(kvl_pc_link_items out)
  set(items)
  foreach(lib IN LISTS ARGN)
    if(IS_ABSOLUTE "${lib}" AND lib MATCHES "/lib([^/]+)\\.(so|a)(\\.[0-9.]+)?$")
      set(name ${CMAKE_MATCH_1})
      get_filename_component(dir "${lib}" DIRECTORY)
      get_filename_component(real_dir "${dir}" REALPATH)
      if(NOT dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES AND NOT real_dir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
        list(APPEND items -L${dir})
      endif()
      list(APPEND items -l${name})
    else()
      list(APPEND items ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES items)
  set(${out} ${items} PARENT_SCOPE)
endfunction()

# MPI through its own pkg-config module where one describes the MPI found (same include
# folder): it then brings MPI's flags on the user's machine.
set(kvl_pc_requires)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  set(kvl_mpi_dirs)
  foreach(dir ${MPI_CXX_INCLUDE_DIRS})
    get_filename_component(dir "${dir}" REALPATH)
    list(APPEND kvl_mpi_dirs ${dir})
  endforeach()
  foreach(module mpich ompi-c ompi mpi)
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --cflags-only-I ${module}
      RESULT_VARIABLE rc OUTPUT_VARIABLE flags ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag ${flags})
      string(REGEX REPLACE "^-I" "" dir "${flag}")
      get_filename_component(dir "${dir}" REALPATH)
      if(dir IN_LIST kvl_mpi_dirs)
        set(kvl_pc_requires ${module})
        break()
      endif()
    endforeach()
    if(kvl_pc_requires)
      break()
    endif()
  endforeach()
endif()

set(kvl_pc_cflags -DMPICH_SKIP_MPICXX -DOMPI_SKIP_MPICXX)
if(NOT kvl_pc_requires)
  foreach(dir ${MPI_CXX_INCLUDE_DIRS})
    list(APPEND kvl_pc_cflags -I${dir})
  endforeach()
endif()
foreach(def ${MPI_CXX_COMPILE_DEFINITIONS})
  list(APPEND kvl_pc_cflags -D${def})
endforeach()
list(APPEND kvl_pc_cflags ${MPI_CXX_COMPILE_OPTIONS})
list(REMOVE_DUPLICATES kvl_pc_cflags)

# The shared library is found at run time through an rpath to its folder.
set(kvl_pc_libs -L\${libdir})
if(BUILD_SHARED_LIBS)
  list(APPEND kvl_pc_libs -Wl,-rpath,\${libdir})
endif()
list(APPEND kvl_pc_libs -lkorvel)
# A sanitized library needs its runtimes in the user's link.
get_target_property(kvl_link_options korvel_flags INTERFACE_LINK_OPTIONS)
if(kvl_link_options)
  list(APPEND kvl_pc_libs ${kvl_link_options})
endif()
if(kvl_pc_requires)
  kvl_pc_link_items(kvl_dep_libs ${BLAS_LINKER_FLAGS} ${BLAS_LIBRARIES})
else()
  kvl_pc_link_items(kvl_dep_libs ${MPI_CXX_LINK_FLAGS} ${MPI_CXX_LIBRARIES} ${BLAS_LINKER_FLAGS} ${BLAS_LIBRARIES})
endif()
list(APPEND kvl_pc_libs ${kvl_dep_libs})
list(JOIN kvl_pc_cflags " " KVL_PC_CFLAGS)
list(JOIN kvl_pc_libs " " KVL_PC_LIBS)
if(kvl_pc_requires)
  set(KVL_PC_REQUIRES_LINE "Requires: ${kvl_pc_requires}")
else()
  set(KVL_PC_REQUIRES_LINE "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/korvel.pc.in ${PROJECT_BINARY_DIR}/korvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
