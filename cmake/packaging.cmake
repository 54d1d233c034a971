# The Debian package: `cpack -G DEB` in the build folder writes xmlsax_VERSION_ARCH.deb. In
# the Windows build, `cpack` writes the installer xmlsax-VERSION-win64.exe (below).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
  return()
endif()

# The copyright file in the machine-readable form, its licence text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby" grant)
string(SUBSTRING "${license}" ${grant} -1 license)
string(STRIP "${license}" license)
# A licence paragraph is indented by one space, and its empty lines are written " .".
string(REPLACE "\n" "\n " license "${license}")
string(REPLACE "\n \n" "\n .\n" license "${license}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: xmlsax

Files: *
Copyright: 2026 The xmlsax developers
License: Expat
Comment: The MIT licence, as in the file LICENSE of the source.

License: Expat
 ${license}
" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A native package's changelog, in Debian's format.
xmlsax_install_gzipped(${PROJECT_SOURCE_DIR}/resources/changelog ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xmlsax)
set(CPACK_PACKAGE_VENDOR "The xmlsax developers")
set(CPACK_PACKAGE_CONTACT "The xmlsax developers <xmlsax@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert an XML list of teachers into an HTML table")
# Lines of fewer than 80 characters, as a terminal shows them.
set(CPACK_PACKAGE_DESCRIPTION
  "From an XML file that lists teachers, each with an id, a name and an e-mail
address, xmlsax makes an HTML page that shows them as a table, with the rows of
executives in grey. A hand-written, event-driven scanner walks the file once
and writes a trace log of what it recognised.

The package holds the window program xmlsax, which shows the HTML text and the
log side by side and saves the HTML text, and the command-line converter
xml2html for scripts and batch work.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is what dpkg-shlibdeps finds the programs linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
