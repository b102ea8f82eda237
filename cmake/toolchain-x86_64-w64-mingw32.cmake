# Cross-compiling for x86_64 Windows with the MinGW-w64 posix-thread compilers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KAVREL_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAVREL_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVREL_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVREL_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KAVREL_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The machines that run the tests execute only 64-bit code: tests run this build under wine64.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
