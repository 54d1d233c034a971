# The cross build's own tests, besides the suites: what the programs need besides the system.

# Every program runs alone: it needs none of the compiler's DLLs, only the system's own.
set(windows_programs $<TARGET_FILE:xml2html> $<TARGET_FILE:engine_tests> $<TARGET_FILE:cli_tests>)
if(XMLSAX_BUILD_APP)
  list(APPEND windows_programs $<TARGET_FILE:xmlsax> $<TARGET_FILE:window_tests>)
endif()
add_test(NAME windows_imports
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_imports.sh ${CMAKE_OBJDUMP} ${windows_programs})

# The installer (cpack in the build folder writes it): installed, used and uninstalled under
# Wine, in a virtual X server; alone, since it needs the Wine server to itself.
if(XMLSAX_BUILD_APP)
  set(installer ${CMAKE_BINARY_DIR}/xmlsax-${PROJECT_VERSION}-win64.exe)
  add_test(NAME windows_installer_made
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake -B ${CMAKE_BINARY_DIR}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(windows_installer_made PROPERTIES FIXTURES_SETUP installer TIMEOUT 300)
  add_test(NAME windows_installer
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_installer.sh ${installer}
      ${CMAKE_CURRENT_SOURCE_DIR}/data/example.xml ${CMAKE_CURRENT_SOURCE_DIR}/data/example.html
      ${PROJECT_VERSION} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows_installer PROPERTIES FIXTURES_REQUIRED installer
    SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE ENVIRONMENT "WINEPREFIX=${XMLSAX_WINEPREFIX}")
endif()
