# Cross-compiling for 64-bit Windows with mingw-w64 on Linux.
#
#   cmake -S . -B build-win -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The -posix compilers are the ones with the POSIX thread model: GoogleTest
# needs std::mutex, which the win32 thread model of this mingw-w64 lacks.
# Everything is linked statically, so that an .exe runs on a Windows machine
# (or under wine) without the compiler's runtime DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SKYTARN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SKYTARN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SKYTARN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${SKYTARN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SKYTARN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests run the test programs through wine. Debian
# installs the 64-bit loader outside PATH; its `wine` wrapper would also do,
# but complains on every start when the 32-bit half is not installed.
find_program(SKYTARN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(SKYTARN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SKYTARN_WINE})
endif()
