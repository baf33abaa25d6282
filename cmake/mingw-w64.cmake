# What both cross builds for Windows with MinGW-w64 on Linux share; each
# toolchain file (mingw-w64-x86_64.cmake, mingw-w64-i686.cmake) names its
# processor and Wine's architecture for it, then includes this.
# The compilers of the posix thread model: GoogleTest needs std::mutex, which
# the win32 model lacks.  Programs are linked statically, so dupward.exe needs
# no DLL beside it.  Tests run under Wine (cmake/wine-run.sh), in a Wine
# prefix of the build's own, so nothing touches ~/.wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DUPWARD_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${DUPWARD_MINGW_PROCESSOR}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${DUPWARD_MINGW_PROCESSOR}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${DUPWARD_MINGW_PROCESSOR}-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DUPWARD_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh --arch ${DUPWARD_WINE_ARCH} ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
