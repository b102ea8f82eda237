# Cross-compiling for x86_64 Windows: the machines that run the tests execute only 64-bit code,
# so the tests run this build under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KAVREL_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
