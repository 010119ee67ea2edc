# Warning sets: the engine and everything else build with warnings on and at zero.
set(QUILL_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# GCC 12 at -O3 reports string concatenations of the standard library as overlapping copies
# (-Wrestrict, a known false positive of its inliner); the Release build would not build with it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND QUILL_WARNINGS -Wno-restrict)
endif()
function(quill_warnings target)
    target_compile_options(${target} PRIVATE ${QUILL_WARNINGS} $<$<BOOL:${QUILL_WERROR}>:-Werror>)
endfunction()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    option(QUILL_WERROR "Treat warnings as errors" ON)
else()
    option(QUILL_WERROR "Treat warnings as errors" OFF)
endif()
