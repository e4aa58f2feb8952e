# Run by CPack on the staged tree before it makes the Debian package: Debian
# wants manual pages and changelogs compressed with gzip -9n (no name, no
# time, so that the package is reproducible) and a copyright file beside the
# documentation.
find_program(GZIP gzip REQUIRED)
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
set(debian ${CPACK_MIRVADEX_SOURCE_DIR}/packaging/debian)

# The changelog's last entry must be the version being packaged.
file(STRINGS ${debian}/changelog first LIMIT_COUNT 1)
if(NOT first MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog has no entry for ${CPACK_PACKAGE_VERSION} at its top: ${first}")
endif()
file(COPY_FILE ${debian}/copyright ${doc}/copyright)
file(COPY_FILE ${debian}/changelog ${doc}/changelog)
foreach(file IN ITEMS ${usr}/share/man/man1/mirvadex.1 ${doc}/changelog)
  execute_process(COMMAND ${GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
