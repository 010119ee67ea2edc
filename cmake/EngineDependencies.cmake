# What the engine library itself needs, found the same way in every configuration: GL ES 1.1 (and EGL
# for the tests' headless contexts), a jni.h, OpenSL ES, Tremor with libogg, and stb_image's header.
# Each one is an installed package (pkg-config or the usual folders of the target) or, where no
# package exists (the Android NDK has neither Tremor nor libogg nor stb), a source folder the user
# names. The targets made here are PkgConfig::GLES, PkgConfig::EGL, PkgConfig::OGG, quill_jni,
# quill_stb and quill_tremor (cmake/PrivateTremor.cmake).
set(QUILL_TREMOR_SOURCE_DIR "" CACHE PATH "Build Tremor (the integer Vorbis decoder) from this source folder")
set(QUILL_OGG_SOURCE_DIR "" CACHE PATH "Build libogg from this source folder")
set(QUILL_STB_INCLUDE_DIR "" CACHE PATH "Folder holding stb_image.h (or stb/stb_image.h)")
set(QUILL_JNI_INCLUDE_DIR "" CACHE PATH "Folder holding jni.h (default: the NDK's, or the JDK's)")

# An imported target for a library found by name and one of its headers, when pkg-config has no file
# for it (the NDK, a bare sysroot).
function(quill_find_library target header)
    cmake_parse_arguments(ARG "" "HINT" "NAMES" ${ARGN})
    string(MAKE_C_IDENTIFIER "QUILL_${target}" var)
    find_path(${var}_INCLUDE_DIR ${header})
    find_library(${var}_LIBRARY NAMES ${ARG_NAMES})
    if(NOT ${var}_INCLUDE_DIR OR NOT ${var}_LIBRARY)
        message(FATAL_ERROR "${target}: ${header} or the library (${ARG_NAMES}) not found; install its "
            "development package or point CMAKE_PREFIX_PATH at it${ARG_HINT}")
    endif()
    add_library(${target} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${${var}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${${var}_INCLUDE_DIR})
endfunction()

# pkg-config first (the desktop and Debian's foreign-architecture packages), else a plain search. The
# machine's pkg-config knows nothing of the NDK's libraries (it would name the desktop's).
function(quill_find_package target module header)
    if(PKG_CONFIG_FOUND AND NOT ANDROID)
        pkg_check_modules(${target} QUIET IMPORTED_TARGET GLOBAL ${module})
        if(${target}_FOUND)
            return()
        endif()
    endif()
    quill_find_library(PkgConfig::${target} ${header} ${ARGN})
endfunction()

find_package(PkgConfig QUIET)
find_package(Threads REQUIRED)

# ---- GL ES 1.1, EGL ----
quill_find_package(GLES glesv1_cm GLES/gl.h NAMES GLESv1_CM)
if(QUILL_TESTS OR NOT QUILL_ENGINE_ONLY)
    quill_find_package(EGL egl EGL/egl.h NAMES EGL)
endif()

# ---- jni.h: the entries are JNI functions; only the header is needed to build them ----
if(NOT QUILL_JNI_INCLUDE_DIR)
    set(jdk_hints $ENV{JAVA_HOME}/include /usr/lib/jvm/default-java/include)
    file(GLOB jdk_found /usr/lib/jvm/*/include)
    find_path(QUILL_JNI_FOUND_DIR jni.h HINTS ${jdk_hints} ${jdk_found})
    if(NOT QUILL_JNI_FOUND_DIR)
        # a cross build's root has no JDK, but the JDK's jni.h describes the same interface on every target
        find_path(QUILL_JNI_FOUND_DIR jni.h HINTS ${jdk_hints} ${jdk_found} NO_CMAKE_FIND_ROOT_PATH)
    endif()
    if(NOT QUILL_JNI_FOUND_DIR)
        message(FATAL_ERROR "jni.h not found: install a JDK or name its folder with -DQUILL_JNI_INCLUDE_DIR=")
    endif()
    set(QUILL_JNI_INCLUDE_DIR ${QUILL_JNI_FOUND_DIR})
endif()
add_library(quill_jni INTERFACE)
target_include_directories(quill_jni SYSTEM INTERFACE ${QUILL_JNI_INCLUDE_DIR})
# The JDK keeps its platform part (jni_md.h) in a folder of its own; the NDK has it beside jni.h.
foreach(md linux ${CMAKE_SYSTEM_NAME})
    if(EXISTS ${QUILL_JNI_INCLUDE_DIR}/${md}/jni_md.h)
        target_include_directories(quill_jni SYSTEM INTERFACE ${QUILL_JNI_INCLUDE_DIR}/${md})
        break()
    endif()
endforeach()

# ---- stb_image: header only; the engine includes <stb/stb_image.h> ----
add_library(quill_stb INTERFACE)
if(QUILL_STB_INCLUDE_DIR)
    if(EXISTS ${QUILL_STB_INCLUDE_DIR}/stb/stb_image.h)
        target_include_directories(quill_stb SYSTEM INTERFACE ${QUILL_STB_INCLUDE_DIR})
    elseif(EXISTS ${QUILL_STB_INCLUDE_DIR}/stb_image.h)
        # stb's own repository keeps the headers at its top: give them the folder name the sources use
        file(GLOB stb_headers RELATIVE ${QUILL_STB_INCLUDE_DIR} ${QUILL_STB_INCLUDE_DIR}/stb_*.h)
        foreach(header ${stb_headers})
            set(forward ${PROJECT_BINARY_DIR}/stb-include/stb/${header})
            file(WRITE ${forward}.new "#include \"${QUILL_STB_INCLUDE_DIR}/${header}\"\n")
            file(COPY_FILE ${forward}.new ${forward} ONLY_IF_DIFFERENT)
        endforeach()
        target_include_directories(quill_stb SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/stb-include)
    else()
        message(FATAL_ERROR "QUILL_STB_INCLUDE_DIR=${QUILL_STB_INCLUDE_DIR} holds no stb_image.h")
    endif()
else()
    find_path(QUILL_STB_FOUND_DIR stb/stb_image.h)
    if(NOT QUILL_STB_FOUND_DIR)
        message(FATAL_ERROR "stb/stb_image.h not found: install libstb-dev or name its folder with "
            "-DQUILL_STB_INCLUDE_DIR=")
    endif()
    target_include_directories(quill_stb SYSTEM INTERFACE ${QUILL_STB_FOUND_DIR})
endif()

# ---- libogg ----
if(QUILL_OGG_SOURCE_DIR)
    if(NOT EXISTS ${QUILL_OGG_SOURCE_DIR}/src/framing.c OR NOT EXISTS ${QUILL_OGG_SOURCE_DIR}/include/ogg/ogg.h)
        message(FATAL_ERROR "QUILL_OGG_SOURCE_DIR=${QUILL_OGG_SOURCE_DIR} is not a libogg source folder "
            "(src/framing.c, include/ogg/ogg.h)")
    endif()
    # config_types.h is what libogg's configure writes; the fixed-width types say the same everywhere
    configure_file(${CMAKE_CURRENT_LIST_DIR}/ogg_config_types.h.in
        ${PROJECT_BINARY_DIR}/ogg-include/ogg/config_types.h COPYONLY)
    add_library(quill_ogg STATIC ${QUILL_OGG_SOURCE_DIR}/src/framing.c ${QUILL_OGG_SOURCE_DIR}/src/bitwise.c)
    target_include_directories(quill_ogg SYSTEM PUBLIC ${PROJECT_BINARY_DIR}/ogg-include
        ${QUILL_OGG_SOURCE_DIR}/include)
    set_target_properties(quill_ogg PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
    target_compile_options(quill_ogg PRIVATE -w)
    add_library(PkgConfig::OGG ALIAS quill_ogg)
else()
    quill_find_package(OGG ogg ogg/ogg.h NAMES ogg HINT ", or build it from its sources with -DQUILL_OGG_SOURCE_DIR=")
endif()

# ---- Tremor: see cmake/PrivateTremor.cmake ----
include(PrivateTremor)
