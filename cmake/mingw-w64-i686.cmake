# Cross build for 32-bit Windows (x86) with mingw-w64: build-windows-x86/, the module that
# 32-bit containers (Visual Basic 6, 32-bit Office and VBA, ...) load.
#
# SSE2 on purpose: the peak kernels are written in 16-byte vectors, which without SSE2 the
# compiler lowers to scalar code (and warns that their calling convention changes). Every
# processor 32-bit Windows 8 and later runs on has SSE2, and doing the floating-point arithmetic
# in SSE registers as well (-mfpmath=sse) gives the same rounding as x64 instead of x87's 80-bit
# intermediates, so both modules draw the same pixels. The system may call into the module
# (window procedures, COM methods, thread entries) with a stack aligned to 4 bytes only, which
# the Windows x86 convention allows; every function that keeps 16-byte values on the stack must
# then align it itself, so that no aligned SSE spill faults. GCC for mingw does that by default
# once SSE is on; -mstackrealign asks for it in so many words.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRELVOX_TRIPLET i686-w64-mingw32)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
