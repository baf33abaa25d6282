# Cross build for 64-bit Windows with MinGW-w64 on Linux:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Its tests run under 64-bit Wine.
set(DUPWARD_MINGW_PROCESSOR x86_64)
set(DUPWARD_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
