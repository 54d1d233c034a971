# The Debian packages, one per install component: `cpack -G DEB` in the build folder writes
# xml2html_VERSION_ARCH.deb, the converter alone, and xmlsax_VERSION_ARCH.deb, the window. In
# the Windows build, `cpack` writes the installer xmlsax-VERSION-win64.exe, which holds both.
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

set(packages xml2html)
if(XMLSAX_BUILD_APP)
  list(APPEND packages xmlsax)
endif()
# Each package's documentation folder: the copyright, the changelog of the native package, a
# short README and the example the manual pages use.
foreach(package IN LISTS packages)
  set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_SOURCE_DIR}/resources/doc/${package}/README
    DESTINATION ${docdir} COMPONENT ${package})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/teachers.xml
    DESTINATION ${docdir}/examples COMPONENT ${package})
  xmlsax_install_gzipped(${PROJECT_SOURCE_DIR}/resources/changelog ${docdir} ${package})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xmlsax)
set(CPACK_PACKAGE_VENDOR "The xmlsax developers")
set(CPACK_PACKAGE_CONTACT "The xmlsax developers <xmlsax@example.org>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${packages})
# Both come from the one source, whose changelog they carry.
set(CPACK_DEBIAN_PACKAGE_SOURCE xmlsax)
# A summary of each package's own is the first line of its description: cpack puts none before
# it (cmake/cpack-project.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack-project.cmake)
# Lines of fewer than 80 characters, as a terminal shows them.
set(CPACK_DEBIAN_XML2HTML_PACKAGE_NAME xml2html)
set(CPACK_DEBIAN_XML2HTML_DESCRIPTION
  "convert an XML list of teachers into an HTML table
From an XML file that lists teachers, each with an id, a name and an e-mail
address, xml2html makes an HTML page that shows them as a table, with the rows
of executives in grey. A hand-written, event-driven scanner walks the file once
and writes a trace log of what it recognised.

This is the command-line converter, for scripts and batch work: it reads a
file or standard input and writes files or standard output, in bounded memory.
The window program is in the package xmlsax.")
set(CPACK_DEBIAN_XML2HTML_PACKAGE_SECTION text)
set(CPACK_DEBIAN_XMLSAX_PACKAGE_NAME xmlsax)
set(CPACK_DEBIAN_XMLSAX_DESCRIPTION
  "window to convert an XML list of teachers into an HTML table
From an XML file that lists teachers, each with an id, a name and an e-mail
address, xmlsax makes an HTML page that shows them as a table, with the rows of
executives in grey. A hand-written, event-driven scanner walks the file once
and writes a trace log of what it recognised.

The window shows the HTML text and the log side by side and saves the HTML
text. A file manager opens XML files with it. The command-line converter is in
the package xml2html.")
set(CPACK_DEBIAN_XMLSAX_PACKAGE_SECTION text)
# The icons' folders and the theme index that makes them a theme.
set(CPACK_DEBIAN_XMLSAX_PACKAGE_DEPENDS hicolor-icon-theme)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is what dpkg-shlibdeps finds the programs linked with, and for the window the above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
