# Cross build for 64-bit Windows (x64) with mingw-w64: build-windows/.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRELVOX_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
