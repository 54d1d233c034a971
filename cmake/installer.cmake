# The Windows installer, made with NSIS (makensis) by CPack's NSIS generator: xmlsax.exe and
# xml2html.exe in bin\, a Start menu entry with the icon, and an uninstaller. The programs are
# linked statically, Qt too, so they need no other file. Debian's NSIS makes 64-bit installers
# with its amd64-unicode stubs; its default, 32-bit stub would need a 32-bit Wine to be tested.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME xmlsax)
set(CPACK_PACKAGE_VENDOR "The xmlsax developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert an XML list of teachers into an HTML table")
set(CPACK_PACKAGE_INSTALL_DIRECTORY xmlsax)
set(CPACK_PACKAGE_FILE_NAME xmlsax-${PROJECT_VERSION}-win64)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# One installer with both programs, though they are install components of their own.
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/MAINICON.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/MAINICON.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\xmlsax.exe)
set(CPACK_NSIS_DISPLAY_NAME "xmlsax ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME xmlsax)
# The Start menu entry: the window program, under its own name.
set(CPACK_PACKAGE_EXECUTABLES xmlsax xmlsax)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
include(CPack)
