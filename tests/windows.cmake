# The cross build's own tests, besides the suites: what the programs need besides the system,
# and the outputs of xml2html.exe under Wine against those of the Linux xml2html.

# Every program runs alone: it needs none of the compiler's DLLs, only the system's own.
set(windows_programs $<TARGET_FILE:xml2html> $<TARGET_FILE:engine_tests> $<TARGET_FILE:cli_tests>)
if(XMLSAX_BUILD_APP)
  list(APPEND windows_programs $<TARGET_FILE:xmlsax> $<TARGET_FILE:window_tests>)
endif()
add_test(NAME windows_imports
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_imports.sh ${CMAKE_OBJDUMP} ${windows_programs})

# The Linux xml2html and the teachers list generator, built from the same sources, to compare
# with: scripts/windows.sh builds them.
set(XMLSAX_HOST_XML2HTML "" CACHE FILEPATH "The Linux xml2html that xml2html.exe is compared with")
set(XMLSAX_HOST_GENERATE "" CACHE FILEPATH "The Linux teachers list generator (bench/generate)")
if(XMLSAX_HOST_XML2HTML AND XMLSAX_HOST_GENERATE)
  add_test(NAME windows_same_bytes
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_same_bytes.sh
      ${XMLSAX_HOST_XML2HTML} $<TARGET_FILE:xml2html> ${XMLSAX_HOST_GENERATE}
      ${CMAKE_CURRENT_BINARY_DIR}/same-bytes
      ${CMAKE_CURRENT_SOURCE_DIR}/data/example.xml ${PROJECT_SOURCE_DIR}/examples/teachers.xml
      -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows_same_bytes PROPERTIES TIMEOUT 300)
endif()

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
