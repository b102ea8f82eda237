# Cross-compiling the shipped 32-bit program for i686 Windows.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KAVREL_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# SSE2 arithmetic, so that both builds compute floating point alike.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
