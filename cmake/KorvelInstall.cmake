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
install(FILES ${PROJECT_BINARY_DIR}/KORVELConfig.cmake ${PROJECT_BINARY_DIR}/KORVELConfigVersion.cmake
  DESTINATION ${KVL_CMAKE_DEST})

# pkg-config: the prefix is found from the file's own place, so an installed tree can move.
# Libs and Cflags carry MPI's and BLAS's lines as this build found them.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(KVL_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH up /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(KVL_PC_PREFIX "\${pcfiledir}/${up}")
endif()
set(kvl_pc_cflags -DMPICH_SKIP_MPICXX -DOMPI_SKIP_MPICXX)
foreach(dir ${MPI_CXX_INCLUDE_DIRS})
  list(APPEND kvl_pc_cflags -I${dir})
endforeach()
foreach(def ${MPI_CXX_COMPILE_DEFINITIONS})
  list(APPEND kvl_pc_cflags -D${def})
endforeach()
list(APPEND kvl_pc_cflags ${MPI_CXX_COMPILE_OPTIONS})
list(REMOVE_DUPLICATES kvl_pc_cflags)
# A sanitized library needs its runtimes in the user's link.
get_target_property(kvl_link_options korvel_flags INTERFACE_LINK_OPTIONS)
if(NOT kvl_link_options)
  set(kvl_link_options)
endif()
set(kvl_pc_libs ${kvl_link_options} ${MPI_CXX_LINK_FLAGS} ${MPI_CXX_LIBRARIES} ${BLAS_LINKER_FLAGS} ${BLAS_LIBRARIES})
list(JOIN kvl_pc_cflags " " KVL_PC_CFLAGS)
list(JOIN kvl_pc_libs " " KVL_PC_LIBS)
configure_file(${PROJECT_SOURCE_DIR}/cmake/korvel.pc.in ${PROJECT_BINARY_DIR}/korvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/korvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
