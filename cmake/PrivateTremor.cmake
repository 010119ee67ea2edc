# A private copy of the integer Vorbis decoder (Tremor). Tremor exports the same function names as the
# reference libvorbis (vorbis_info_init, vorbis_block_clear, ...), and SDL2's sound stack loads libvorbis
# into every desktop process, so a dynamically linked Tremor can end up calling libvorbis's functions
# on its own structures. We link Debian's static libvorbisidec.a instead, with every symbol it defines
# renamed to quill_tremor_*; engine/audio/tremor.h maps the names the engine calls. libogg, which both
# share with the same meaning, stays the system's.
find_library(QUILL_TREMOR_ARCHIVE NAMES libvorbisidec.a REQUIRED)
find_program(QUILL_NM NAMES nm REQUIRED)
find_program(QUILL_OBJCOPY NAMES objcopy REQUIRED)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)

set(QUILL_TREMOR_DIR ${PROJECT_BINARY_DIR}/tremor)
set(QUILL_TREMOR_LIB ${QUILL_TREMOR_DIR}/libquilltremor.a)
add_custom_command(OUTPUT ${QUILL_TREMOR_LIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILL_TREMOR_DIR}
    COMMAND sh -c "'${QUILL_NM}' -g --defined-only '${QUILL_TREMOR_ARCHIVE}' 2>/dev/null | awk 'NF==3 {print $3\" quill_tremor_\"$3}' | sort -u > '${QUILL_TREMOR_DIR}/names.map'"
    COMMAND ${QUILL_OBJCOPY} --redefine-syms=${QUILL_TREMOR_DIR}/names.map ${QUILL_TREMOR_ARCHIVE} ${QUILL_TREMOR_LIB}
    DEPENDS ${QUILL_TREMOR_ARCHIVE}
    COMMENT "Private copy of the Vorbis decoder"
    VERBATIM)
add_custom_target(quill_tremor_archive DEPENDS ${QUILL_TREMOR_LIB})
add_library(quill_tremor STATIC IMPORTED GLOBAL)
set_target_properties(quill_tremor PROPERTIES IMPORTED_LOCATION ${QUILL_TREMOR_LIB})
add_dependencies(quill_tremor quill_tremor_archive)
target_link_libraries(quill_tremor INTERFACE PkgConfig::OGG)
