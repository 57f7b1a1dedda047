# The device's build: 32-bit ARM (Debian's armhf) with Debian's cross
# compiler, against the armhf libraries that Debian multiarch installs
# beside the host's (scripts/setup.sh --target). Programs built here run on
# this machine through qemu-arm-static, and the tests run under it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# The device's C library has a 64-bit off_t; so does this build. time_t
# stays as wide as the armhf libraries were built with (32 bits): tslib's
# samples carry a struct timeval.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64")

# pkg-config reads only the armhf libraries' files (setup.sh unpacks SDL's
# below /usr/local).
set(ENV{PKG_CONFIG_LIBDIR}
    "/usr/local/lib/arm-linux-gnueabihf/pkgconfig:/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Test programs, test discovery and the build's own generators run under
# emulation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
