// UTF-8 decoding and encoding.
#include "tools/quill/common/utf8.h"

namespace quill {

// Walks the text one sequence at a time: the lead byte gives the length and the top bits, and the
// following bytes add six bits apiece. On failure badOffset is the offset of the sequence's lead
// byte, even when a later byte is at fault, and out keeps the code points decoded before it.
bool DecodeUtf8(std::string_view text, std::u32string &out, size_t *badOffset) {
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = uint8_t(text[i]);
        char32_t c;
        size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            if (badOffset) *badOffset = i;
            return false;
        }
        // Needs the index of the sequence's last byte to lie inside the text, so the loop below
        // can read without a bounds test.
        if (extra && i + extra >= text.size()) {
            if (badOffset) *badOffset = i;
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                if (badOffset) *badOffset = i;
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        static const char32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is refused as overlong.
        if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            if (badOffset) *badOffset = i;
            return false;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return true;
}

// U+20AC falls in the three-byte range and becomes E2 82 AC.
std::string EncodeUtf8(char32_t c) {
    std::string s;
    if (c < 0x80)
        s += char(c);
    else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string s;
    for (char32_t c : text) s += EncodeUtf8(c);
    return s;
}

} // namespace quill
