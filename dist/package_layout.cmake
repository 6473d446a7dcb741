# Run by CPack on the package's staging tree, after the install and before
# the package is built. Debian's layout for a package of section games:
# the game in /usr/games (which the users' PATH holds); korvane-run, a
# command-line tool (manual section 1), stays in /usr/bin, as the lintian
# override says. The binaries lose the sections dh_strip would drop, and
# the override goes where lintian reads it.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/bin/korvane" "${root}/games/korvane")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*")
foreach(f ${files})
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # ELF
    execute_process(COMMAND "${CPACK_KORVANE_STRIP}" --remove-section=.comment --remove-section=.note "${f}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Cannot strip ${f}")
    endif()
  endif()
endforeach()
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
configure_file("${CPACK_KORVANE_DIST}/lintian-overrides" "${root}/share/lintian/overrides/korvane" COPYONLY)
