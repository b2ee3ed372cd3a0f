# Run when installing: installs korvel.hpp and every header it reaches through
# #include "korvel/..." (or <korvel/...>), keeping their paths. The library's other headers are
# internal to its sources and stay out of the installed tree.
# In: KVL_SOURCE_DIR, KVL_INCLUDE_DEST (below the install prefix).
cmake_policy(VERSION 3.21)
set(todo korvel.hpp)
set(seen)
while(todo)
  list(POP_FRONT todo header)
  if(header IN_LIST seen OR NOT EXISTS ${KVL_SOURCE_DIR}/${header})
    continue()  # done, or a configured header installed with the build's files
  endif()
  list(APPEND seen ${header})
  file(STRINGS ${KVL_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]korvel/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^<\"]*[<\"]korvel/([^>\"]+)[>\"].*$" "\\1" included "${line}")
    list(APPEND todo ${included})
  endforeach()
endwhile()
list(SORT seen)
foreach(header IN LISTS seen)
  get_filename_component(dir ${header} DIRECTORY)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KVL_INCLUDE_DEST}/${dir}" TYPE FILE
    FILES ${KVL_SOURCE_DIR}/${header})
endforeach()
