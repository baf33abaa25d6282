# Cross build for 32-bit Windows with MinGW-w64 on Linux:
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# Its tests run under 32-bit Wine, in a prefix made for it (WINEARCH=win32).
set(DUPWARD_MINGW_PROCESSOR i686)
set(DUPWARD_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
