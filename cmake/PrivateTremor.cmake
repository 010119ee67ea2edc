# A private copy of the integer Vorbis decoder (Tremor). Tremor exports the same function names as the
# reference libvorbis (vorbis_info_init, vorbis_block_clear, ...), and SDL2's sound stack loads libvorbis
# into every desktop process, so a dynamically linked Tremor can end up calling libvorbis's functions
# on its own structures. We link a static archive instead (Debian's libvorbisidec.a, or one built from
# QUILL_TREMOR_SOURCE_DIR), with every symbol it defines renamed to quill_tremor_*;
# engine/audio/tremor.h maps the names the engine calls. libogg, which both share with the same
# meaning, stays the system's (or the one built from QUILL_OGG_SOURCE_DIR).
#
# The archive's calls of glibc's __ctype_toupper_loc (the inline toupper of its comment matching) are
# renamed too, to quill_tremor_toupper_loc (engine/audio/tremor_ctype.cpp), so the library imports no
# C library internals that other C libraries (Android's) lack.
if(QUILL_TREMOR_SOURCE_DIR)
    if(NOT EXISTS ${QUILL_TREMOR_SOURCE_DIR}/ivorbisfile.h OR NOT EXISTS ${QUILL_TREMOR_SOURCE_DIR}/vorbisfile.c)
        message(FATAL_ERROR "QUILL_TREMOR_SOURCE_DIR=${QUILL_TREMOR_SOURCE_DIR} is not a Tremor source folder "
            "(ivorbisfile.h, vorbisfile.c)")
    endif()
    file(GLOB tremor_sources ${QUILL_TREMOR_SOURCE_DIR}/*.c)
    list(FILTER tremor_sources EXCLUDE REGEX "example|_test\\.c$")
    add_library(quill_tremor_source STATIC ${tremor_sources})
    target_link_libraries(quill_tremor_source PRIVATE PkgConfig::OGG)
    set_target_properties(quill_tremor_source PROPERTIES C_VISIBILITY_PRESET hidden POSITION_INDEPENDENT_CODE ON)
    target_compile_options(quill_tremor_source PRIVATE -w)
    # the engine includes <tremor/ivorbisfile.h>, the name Debian installs it under
    set(forward ${PROJECT_BINARY_DIR}/tremor-include/tremor)
    foreach(header ivorbisfile.h ivorbiscodec.h)
        file(WRITE ${forward}/${header}.new "#include \"${QUILL_TREMOR_SOURCE_DIR}/${header}\"\n")
        file(COPY_FILE ${forward}/${header}.new ${forward}/${header} ONLY_IF_DIFFERENT)
    endforeach()
    set(QUILL_TREMOR_ARCHIVE $<TARGET_FILE:quill_tremor_source>)
    set(tremor_depends quill_tremor_source)
    set(tremor_includes ${PROJECT_BINARY_DIR}/tremor-include)
else()
    find_library(QUILL_TREMOR_ARCHIVE NAMES libvorbisidec.a)
    if(NOT QUILL_TREMOR_ARCHIVE)
        message(FATAL_ERROR "libvorbisidec.a not found: install libvorbisidec-dev, or build Tremor from its "
            "sources with -DQUILL_TREMOR_SOURCE_DIR=")
    endif()
    set(tremor_depends ${QUILL_TREMOR_ARCHIVE})
    set(tremor_includes "")
endif()
# the target's own binutils (a cross or NDK build has them under a prefix, or as llvm-*)
foreach(tool NM OBJCOPY)
    if(CMAKE_${tool})
        set(QUILL_${tool} ${CMAKE_${tool}})
    else()
        string(TOLOWER ${tool} name)
        find_program(QUILL_${tool} NAMES ${name} REQUIRED)
    endif()
endforeach()

set(QUILL_TREMOR_DIR ${PROJECT_BINARY_DIR}/tremor)
set(QUILL_TREMOR_LIB ${QUILL_TREMOR_DIR}/libquilltremor.a)
add_custom_command(OUTPUT ${QUILL_TREMOR_LIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILL_TREMOR_DIR}
    COMMAND sh -c "'${QUILL_NM}' -g --defined-only '${QUILL_TREMOR_ARCHIVE}' 2>/dev/null | awk 'NF==3 {print $3\" quill_tremor_\"$3}' | sort -u > '${QUILL_TREMOR_DIR}/names.map' && echo '__ctype_toupper_loc quill_tremor_toupper_loc' >> '${QUILL_TREMOR_DIR}/names.map'"
    COMMAND ${QUILL_OBJCOPY} --redefine-syms=${QUILL_TREMOR_DIR}/names.map ${QUILL_TREMOR_ARCHIVE} ${QUILL_TREMOR_LIB}
    DEPENDS ${tremor_depends}
    COMMENT "Private copy of the Vorbis decoder"
    VERBATIM)
add_custom_target(quill_tremor_archive DEPENDS ${QUILL_TREMOR_LIB})
# what the renamed archive calls besides libogg
add_library(quill_tremor_support STATIC ${PROJECT_SOURCE_DIR}/engine/audio/tremor_ctype.cpp)
set_target_properties(quill_tremor_support PROPERTIES CXX_VISIBILITY_PRESET hidden)
add_library(quill_tremor STATIC IMPORTED GLOBAL)
set_target_properties(quill_tremor PROPERTIES IMPORTED_LOCATION ${QUILL_TREMOR_LIB})
if(tremor_includes)
    set_target_properties(quill_tremor PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${tremor_includes})
endif()
add_dependencies(quill_tremor quill_tremor_archive)
target_link_libraries(quill_tremor INTERFACE quill_tremor_support PkgConfig::OGG)
