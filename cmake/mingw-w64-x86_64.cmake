# Cross-building the core and keln-cli for 64-bit Windows with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix: the posix thread model, which std::thread needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KELN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each program stands alone: no MinGW runtime DLLs to carry beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Where the programs built here run on this machine (ctest, the tests' own children).
find_program(KELN_WINE NAMES wine wine64)
if(KELN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELN_WINE})
endif()
