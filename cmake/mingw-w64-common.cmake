# What both Windows cross builds share (cmake/mingw-w64-x86_64.cmake, cmake/mingw-w64-i686.cmake
# set TRELVOX_TRIPLET and the processor, then include this): Debian's posix-threads compiler,
# linked statically so that no mingw runtime DLL has to ship beside the programs. The tests run
# under Wine through scripts/wine-run, in the private prefix of the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TRELVOX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRELVOX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TRELVOX_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TRELVOX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(TRELVOX_PLATFORM win32 CACHE STRING "Platform backend" FORCE)
# (The build folder is named to it, so that each build's tests run in that build's own prefix.)
set(CMAKE_CROSSCOMPILING_EMULATOR env TRELVOX_WINDOWS_BUILD_DIR=${CMAKE_BINARY_DIR}
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
