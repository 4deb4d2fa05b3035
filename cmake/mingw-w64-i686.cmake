# Cross build for 32-bit Windows with Debian's MinGW-w64: the program that Windows on ARM runs
# (it emulates x86 only) and that 32-bit Windows 10 needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
