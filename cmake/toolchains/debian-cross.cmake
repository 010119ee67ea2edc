# Cross builds with Debian's cross compilers: QUILL_CROSS_TRIPLET names the target (aarch64-linux-gnu,
# arm-linux-gnueabihf), QUILL_CROSS_ROOT the folder of that target's libraries and headers that
# `scripts/setup-deps cross` unpacks (default ~/.cache/quill-cross/<triplet>). Tests run under
# qemu-user, with the cross compilers' C library and the folder's libraries and Mesa drivers.
if(NOT QUILL_CROSS_TRIPLET)
    set(QUILL_CROSS_TRIPLET $ENV{QUILL_CROSS_TRIPLET})
endif()
if(NOT QUILL_CROSS_ROOT)
    set(QUILL_CROSS_ROOT $ENV{QUILL_CROSS_ROOT})
    if(NOT QUILL_CROSS_ROOT)
        set(QUILL_CROSS_ROOT $ENV{HOME}/.cache/quill-cross/${QUILL_CROSS_TRIPLET})
    endif()
endif()
# the try-compile projects read this file again
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILL_CROSS_TRIPLET QUILL_CROSS_ROOT)

if(QUILL_CROSS_TRIPLET STREQUAL "aarch64-linux-gnu")
    set(CMAKE_SYSTEM_PROCESSOR aarch64)
    set(qemu qemu-aarch64)
elseif(QUILL_CROSS_TRIPLET STREQUAL "arm-linux-gnueabihf")
    set(CMAKE_SYSTEM_PROCESSOR armv7l)
    set(qemu qemu-arm)
else()
    message(FATAL_ERROR "QUILL_CROSS_TRIPLET must be aarch64-linux-gnu or arm-linux-gnueabihf")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUILL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILL_CROSS_TRIPLET}-g++)

# Libraries and packages come from the target's folders only; programs (pkg-config, the JDK's
# headers' finder) from the machine.
set(CMAKE_FIND_ROOT_PATH ${QUILL_CROSS_ROOT} /usr/${QUILL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILL_CROSS_TRIPLET})
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${QUILL_CROSS_ROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    "${QUILL_CROSS_ROOT}/usr/lib/${QUILL_CROSS_TRIPLET}/pkgconfig:${QUILL_CROSS_ROOT}/usr/share/pkgconfig")

# The folder's headers and libraries as if they were installed: Debian's packages name their
# headers by path under /usr/include and their libraries' dependencies by soname.
set(libdirs ${QUILL_CROSS_ROOT}/usr/lib/${QUILL_CROSS_TRIPLET} ${QUILL_CROSS_ROOT}/lib/${QUILL_CROSS_TRIPLET})
set(CMAKE_C_FLAGS_INIT "-isystem ${QUILL_CROSS_ROOT}/usr/include")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${QUILL_CROSS_ROOT}/usr/include")
set(link_init "")
foreach(dir ${libdirs})
    string(APPEND link_init " -L${dir} -Wl,-rpath-link,${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_init}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_init}")

# ctest runs every test program through qemu: the cross compilers' C library stands in for the
# target's root (-L), the folder's libraries come by LD_LIBRARY_PATH, and GL is Mesa's software
# rasteriser from the folder on an EGL surfaceless display.
string(REPLACE ";" ":" guest_path "${libdirs}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${QUILL_CROSS_TRIPLET}
    -E LD_LIBRARY_PATH=${guest_path}
    -E LIBGL_DRIVERS_PATH=${QUILL_CROSS_ROOT}/usr/lib/${QUILL_CROSS_TRIPLET}/dri
    -E __EGL_VENDOR_LIBRARY_DIRS=${QUILL_CROSS_ROOT}/usr/share/glvnd/egl_vendor.d
    -E GALLIUM_DRIVER=softpipe -E MESA_SHADER_CACHE_DISABLE=true)
