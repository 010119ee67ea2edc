// Upper-casing for the Vorbis decoder's comment-tag matching without the C library's locale tables.
// The decoder archive's calls of glibc's __ctype_toupper_loc are renamed to quill_tremor_toupper_loc
// (cmake/PrivateTremor.cmake), so the library imports no glibc internals; this gives the same answer
// as glibc's "C" locale, which is the only locale the engine runs in: ASCII letters only.
#include <stdint.h>

namespace {

// Indexed by a character value from -128 to 255, as the inline toupper indexes glibc's table.
struct UpperTable {
    int32_t values[384];
    constexpr UpperTable() : values() {
        for (int32_t c = -128; c < 256; ++c) values[c + 128] = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
};

constexpr UpperTable upperTable;
const int32_t *const upperTableOrigin = upperTable.values + 128;

} // namespace

extern "C" const int32_t *const *quill_tremor_toupper_loc(void) {
    return &upperTableOrigin;
}
