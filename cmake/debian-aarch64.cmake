# Cross build for 64-bit ARM Linux (arm64: Raspberry Pi OS, arm64 laptops) with Debian's own
# cross compiler (crossbuild-essential-arm64) and the arm64 libraries installed beside the
# machine's through multiarch (dpkg --add-architecture arm64). Qt's tools (moc, rcc, uic) are the
# machine's own; the programs run here through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TAPMINT_MULTIARCH aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TAPMINT_MULTIARCH}-gcc)
set(CMAKE_CXX_COMPILER ${TAPMINT_MULTIARCH}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TAPMINT_MULTIARCH})
# The multiarch layout keeps the arm64 libraries and their CMake and pkg-config files under /usr,
# beside the machine's: no separate system root.
set(CMAKE_FIND_ROOT_PATH /usr/lib/${TAPMINT_MULTIARCH} /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The machine's pkg-config, reading the arm64 libraries' files alone.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TAPMINT_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Qt's host tools come from the machine's own Qt.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
# Test programs run under qemu-user; binfmt_misc would do it too, but naming the emulator keeps
# the tests running where binfmt_misc is not set up.
find_program(TAPMINT_QEMU_AARCH64 qemu-aarch64-static qemu-aarch64)
if(TAPMINT_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAPMINT_QEMU_AARCH64})
endif()
# The packages' architecture, for CPack.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
