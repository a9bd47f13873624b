# Cross-builds the Windows programs (Tarnwick.exe, tarnwick-cli.exe) with Debian's MinGW-w64.
# The "-posix" compilers carry std::thread; -static leaves the programs without DLLs of their own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release build ships without symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Only the MinGW tree, never the build machine's own headers and libraries.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CLI11 is header-only: the Debian copy serves the Windows build through a folder
# that holds nothing but CLI/ (putting all of /usr/include on the path would pull in glibc).
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/cli11-mingw CACHE PATH "CLI11 for the Windows build" FORCE)

# The emulator needs the Linux Unicorn library. (The unit tests and benchmarks are Linux
# programs; with TARNWICK_TESTS this build makes the programs of the Wine tests instead.)
set(TARNWICK_EMULATOR OFF CACHE BOOL "" FORCE)
