# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX threads flavour), tests run
# under Wine:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake -DXMLSAX_BUILD_APP=OFF \
#     -DXMLSAX_GTEST_SOURCE=/usr/src/googletest
# and with the window, on the Qt that scripts/qt-windows.sh makes:
#     -DXMLSAX_QT_WINDOWS=QT -DCMAKE_PREFIX_PATH=QT -DQT_HOST_PATH=/usr \
#     -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Qt for Windows (scripts/qt-windows.sh) is found where it was installed.
set(XMLSAX_QT_WINDOWS "" CACHE PATH "Qt for Windows, as scripts/qt-windows.sh installs it")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${XMLSAX_QT_WINDOWS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and the threads library go into each program, so that an .exe runs
# alone, with the system's own DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine keeps its Windows installation in a prefix of the build's own, made on the first run;
# its messages are silenced, and it installs neither Mono nor Gecko, which no test needs. Its menu
# builder is off: it would write menus, desktop entries and icons into the home folder for every
# Start menu entry. The three are disabled in one entry of WINEDLLOVERRIDES, since the ";" that
# would part two entries parts the items of this list.
set(XMLSAX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for the tests")
set(XMLSAX_WINEDLLOVERRIDES "mscoree,mshtml,winemenubuilder.exe=d")
find_program(XMLSAX_WINE wine)
if(XMLSAX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${XMLSAX_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=${XMLSAX_WINEDLLOVERRIDES}
    ${XMLSAX_WINE})
endif()
# Wine's drive Z: is the host's root folder: how the tests name files of the source tree.
set(XMLSAX_HOST_DRIVE "Z:")
