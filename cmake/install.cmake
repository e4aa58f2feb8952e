# What `cmake --install` puts where, and the packages CPack makes of it: a
# Debian package on Linux, a zip with the one .exe on Windows.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME mirvadex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "AutoCAD script to freeze or thaw layers in many drawings")
set(CPACK_PACKAGE_CONTACT "Mirvadex maintainers <maintainers@users.noreply.c-seed-a5060082.example>"
    CACHE STRING "Maintainer of the packages: name <address>")
set(CPACK_STRIP_FILES ON)
# The values reach CPackConfig.cmake as written (the description has a "\").
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_MIRVADEX_SOURCE_DIR ${PROJECT_SOURCE_DIR})

if(WIN32)
  # One folder to unpack anywhere: the program and three notes in CR LF
  # lines, which every Windows editor shows as lines: the README, the Windows
  # page and the error numbers (a Windows user has no manual page).
  function(mirvadex_crlf_copy from to)
    file(READ ${from} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${to} "${text}")
    configure_file(${from} ${to}.stamp COPYONLY) # reconfigure when it changes
  endfunction()
  mirvadex_crlf_copy(${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/package/README.txt)
  mirvadex_crlf_copy(${PROJECT_SOURCE_DIR}/docs/windows.md ${PROJECT_BINARY_DIR}/package/WINDOWS.txt)
  mirvadex_crlf_copy(${PROJECT_SOURCE_DIR}/docs/errors.md ${PROJECT_BINARY_DIR}/package/ERRORS.txt)
  install(TARGETS mirvadex RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/package/README.txt ${PROJECT_BINARY_DIR}/package/WINDOWS.txt
                ${PROJECT_BINARY_DIR}/package/ERRORS.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME mirvadex-${PROJECT_VERSION}-windows-x86_64)
else()
  install(TARGETS mirvadex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/mirvadex.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs PATTERN mirvadex.1 EXCLUDE)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_PACKAGE_DESCRIPTION
      "Mirvadex asks, full screen in a terminal of 80 x 25, whether to freeze or
thaw which layers in which drawings, and writes an AutoCAD script that opens,
changes and closes every drawing, and a batch file C:\\DUDU.BAT that starts a
DOS AutoCAD on it, for instance in DOSBox. It never runs AutoCAD itself.
mirvadex --check finds the drawings at which such a run would stop.")
  # The Debian files that are the package's alone: the man page and the
  # changelog compressed, the copyright file.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_files.cmake)
endif()

include(CPack)
