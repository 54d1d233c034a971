# Install rules shared by the folders.

# Folders made by an install are 0755 whatever the umask, as a package must hold them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs FILE gzipped into DESTINATION, as part of COMPONENT, as Debian wants manual pages and
# changelogs. gzip -n leaves out the name and time stamp, so that every build gives the same
# bytes. A file installed into more than one place is gzipped once.
function(xmlsax_install_gzipped file destination component)
  get_filename_component(name ${file} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name})
  if(NOT TARGET gzip-${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${copy}
      COMMAND gzip -9 -n -f ${copy}
      DEPENDS ${file}
      VERBATIM)
    add_custom_target(gzip-${name} ALL DEPENDS ${copy}.gz)
  endif()
  install(FILES ${copy}.gz DESTINATION ${destination} COMPONENT ${component})
endfunction()

# Installs the program TARGET into the binary folder as part of COMPONENT. On an ELF system the
# installed file loses the .comment section, the compilers' names and versions, as Debian's own
# packages do: it has no use at run time.
function(xmlsax_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(NOT WIN32 AND NOT APPLE AND CMAKE_OBJCOPY)
    install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
        COMMAND_ERROR_IS_FATAL ANY)"
      COMPONENT ${component})
  endif()
endfunction()
