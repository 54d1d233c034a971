# Read by cpack as it runs. A Debian package's description begins with the summary that cpack
# takes from CPACK_PACKAGE_DESCRIPTION_SUMMARY, unless that is its default; each package here
# has a summary of its own as the first line of its description.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
