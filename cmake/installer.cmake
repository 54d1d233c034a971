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
# The line at the foot of every page names the product, not the tool that made the installer:
# here, since CPACK_NSIS_BRANDING_TEXT trims the line, which Debian's makensis cannot do.
set(CPACK_NSIS_DEFINES "Target amd64-unicode\nBrandingText \"xmlsax ${PROJECT_VERSION}\"")
# The NSIS commands below hold quotes, which the CPack configuration keeps only so.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/MAINICON.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/MAINICON.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\xmlsax.exe)
set(CPACK_NSIS_DISPLAY_NAME "xmlsax ${PROJECT_VERSION}")
# The key of the program among the installed ones, which the commands below name too.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "xmlsax ${PROJECT_VERSION}")
set(uninstall_key "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
set(CPACK_NSIS_PACKAGE_NAME xmlsax)
# The Start menu entry: the window program, under its own name.
set(CPACK_PACKAGE_EXECUTABLES xmlsax xmlsax)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
# The finish page offers "Run xmlsax"; a silent install starts nothing.
set(CPACK_NSIS_MUI_FINISHPAGE_RUN xmlsax.exe)
# What Windows shows of the program among the installed ones: the publisher and the version come
# from the vendor and the version; help is the README installed beside the programs. There is no
# web page to name yet.
install(FILES ${PROJECT_SOURCE_DIR}/resources/doc/windows/README.txt DESTINATION .
  COMPONENT xmlsax)
set(CPACK_NSIS_HELP_LINK "$INSTDIR\\README.txt")
set(CPACK_NSIS_CONTACT "The xmlsax developers <xmlsax@example.org>")
string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  Push \"Readme\"
  Push \"$INSTDIR\\README.txt\"
  Call ConditionalAddToRegistry
  Push \"Comments\"
  Push \"${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\"
  Call ConditionalAddToRegistry
")

# "Open with" for .xml: the program under Applications with its command and the types it takes,
# and a file type of its own that .xml lists among those it opens with. The default program of
# .xml stays what it was. The uninstaller removes those keys, the one value under .xml, and the
# keys under .xml that the install made, as the uninstall key notes them: 2 for .xml and its
# OpenWithProgids, 1 for OpenWithProgids alone.
set(progid xmlsax.teachers.1)
set(classes "Software\\Classes")
set(command "'\"$INSTDIR\\bin\\xmlsax.exe\" \"%1\"'")
string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  StrCpy $0 \"\"
  ClearErrors
  EnumRegKey $1 SHCTX \"${classes}\\.xml\\OpenWithProgids\" 0
  IfErrors 0 xmlsax_openwith_write
  StrCpy $0 1
  ClearErrors
  EnumRegKey $1 SHCTX \"${classes}\\.xml\" 0
  IfErrors 0 xmlsax_openwith_write
  StrCpy $0 2
  xmlsax_openwith_write:
  WriteRegStr SHCTX \"${uninstall_key}\" \"OpenWithMadeKeys\" $0
  WriteRegStr SHCTX \"${classes}\\Applications\\xmlsax.exe\" \"FriendlyAppName\" \"xmlsax\"
  WriteRegStr SHCTX \"${classes}\\Applications\\xmlsax.exe\\SupportedTypes\" \".xml\" \"\"
  WriteRegStr SHCTX \"${classes}\\Applications\\xmlsax.exe\\shell\\open\\command\" \"\" ${command}
  WriteRegStr SHCTX \"${classes}\\${progid}\" \"\" \"XML list of teachers\"
  WriteRegStr SHCTX \"${classes}\\${progid}\\DefaultIcon\" \"\" \"$INSTDIR\\bin\\xmlsax.exe,0\"
  WriteRegStr SHCTX \"${classes}\\${progid}\\shell\\open\\command\" \"\" ${command}
  WriteRegStr SHCTX \"${classes}\\.xml\\OpenWithProgids\" \"${progid}\" \"\"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey SHCTX \"${classes}\\Applications\\xmlsax.exe\"
  DeleteRegKey SHCTX \"${classes}\\${progid}\"
  DeleteRegValue SHCTX \"${classes}\\.xml\\OpenWithProgids\" \"${progid}\"
  ReadRegStr $0 SHCTX \"${uninstall_key}\" \"OpenWithMadeKeys\"
  StrCmp $0 \"\" xmlsax_openwith_removed
  DeleteRegKey /ifempty SHCTX \"${classes}\\.xml\\OpenWithProgids\"
  StrCmp $0 1 xmlsax_openwith_removed
  DeleteRegKey /ifempty SHCTX \"${classes}\\.xml\"
  xmlsax_openwith_removed:
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
")
include(CPack)
