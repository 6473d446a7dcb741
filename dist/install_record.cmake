# Run by make install twice: before any file (STEP dirs) it notes each
# folder of KORVANE_INSTALL_DIRS (relative to the prefix) that does not
# exist yet, and its missing parents; after the last file (STEP files) it
# notes every file installed. Both go into KORVANE_RECORD as they are on
# the disk (DESTDIR included), added to what earlier installs noted, so
# that make uninstall removes every file this build installed and only
# the folders it made. CMake's own install_manifest.txt cannot serve: the
# package's staging install rewrites it with /usr paths. That staging
# install (CPack's, into _CPack_Packages) is not noted.
if("$ENV{DESTDIR}" MATCHES "/_CPack_Packages/")
  return()
endif()
# The install test keeps a record of its own.
if(DEFINED ENV{KORVANE_INSTALL_RECORD})
  set(KORVANE_RECORD "$ENV{KORVANE_INSTALL_RECORD}")
endif()
set(noted)
if(KORVANE_RECORD_STEP STREQUAL "dirs")
  foreach(dir ${KORVANE_INSTALL_DIRS})
    set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
    while(NOT EXISTS "${path}" AND NOT path STREQUAL "/")
      list(APPEND noted "dir ${path}")
      get_filename_component(path "${path}" DIRECTORY)
    endwhile()
  endforeach()
else()
  foreach(file ${CMAKE_INSTALL_MANIFEST_FILES})
    list(APPEND noted "file $ENV{DESTDIR}${file}")
  endforeach()
endif()
if(EXISTS "${KORVANE_RECORD}")
  file(STRINGS "${KORVANE_RECORD}" before)
  list(PREPEND noted ${before})
endif()
if(noted)
  list(REMOVE_DUPLICATES noted)
  list(JOIN noted "\n" lines)
  file(WRITE "${KORVANE_RECORD}" "${lines}\n")
endif()
