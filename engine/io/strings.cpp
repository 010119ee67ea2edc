// The engine's string helpers on zero-terminated 8-bit text, the number parser and printer, MD5,
// the line reader over the open file and the clear that leaves untouched pages alone.
#include "engine/io/io.h"
#include "engine/io/md5.h"

#include <string.h>

int32_t StrCopy(char *dest, const char *src) {
    int32_t i = 0;
    for (; src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
    return i;
}

int32_t StrAdd(char *dest, const char *src) {
    int32_t pos = StringLength(dest);
    for (int32_t i = 0; src[i]; ++i) dest[pos++] = src[i];
    dest[pos] = 0;
    return pos;
}

int32_t StringLength(const char *text) {
    int32_t length = 0;
    while (text[length]) ++length;
    return length;
}

// Characters match when equal or exactly 32 apart (signed 8-bit codes), so letters fold case and the
// terminator of a matches a space of b. Once b has ended it reads as terminators from then on: a may
// go on with spaces (which match a terminator) but b is never read past its end.
bool StringComp(const char *a, const char *b) {
    bool bEnded = false;
    for (int32_t i = 0;; ++i) {
        int32_t ca = int8_t(a[i]);
        int32_t cb = bEnded ? 0 : int8_t(b[i]);
        if (cb == 0) bEnded = true;
        int32_t diff = ca - cb;
        if (diff != 0 && diff != 32 && diff != -32) return false;
        if (ca == 0) return true;
    }
}

int32_t StringLowerCase(char *dest, const char *src) {
    int32_t i = 0;
    for (; src[i]; ++i) {
        char c = src[i];
        dest[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    }
    dest[i] = 0;
    return i;
}

int32_t StringUpperCase(char *dest, const char *src) {
    int32_t i = 0;
    for (; src[i]; ++i) {
        char c = src[i];
        dest[i] = (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
    }
    dest[i] = 0;
    return i;
}

int32_t FindStringToken(const char *text, const char *token, int8_t occurrence) {
    if (!text[0]) return -1;
    int32_t found = 0;
    for (int32_t i = 0; text[i]; ++i) {
        int32_t k = 0;
        for (; token[k]; ++k) {
            if (!text[i + k]) return -1; // the text ended inside the token
            if (text[i + k] != token[k]) break;
        }
        if (token[k]) continue;
        if (++found == occurrence) return i;
    }
    return -1;
}

static int32_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Sums wrap at 32 bits, so the arithmetic is unsigned and converted once at the end.
bool ConvertStringToInteger(const char *text, int32_t *out) {
    *out = 0;
    char first = text[0];
    if (!((first >= '0' && first <= '9') || first == '-' || first == '+')) return false;
    bool negative = first == '-';
    int32_t pos = (first == '-' || first == '+') ? 1 : 0;
    uint32_t value = 0;
    if (text[pos] && text[pos + 1] == 'x') {
        for (pos += 2; text[pos]; ++pos) {
            int32_t digit = HexDigitValue(text[pos]);
            if (digit < 0) {
                *out = int32_t(value);
                return false;
            }
            value = value * 16 + uint32_t(digit);
        }
    } else {
        for (; text[pos]; ++pos) {
            char c = text[pos];
            if (c < '0' || c > '9') {
                *out = int32_t(value);
                return false;
            }
            value = value * 10 + uint32_t(c - '0');
        }
    }
    *out = int32_t(negative ? 0u - value : value);
    return true;
}

void ConvertIntegerToString(char *dest, uint32_t value) {
    value %= 1000000000u;
    char digits[10];
    int32_t count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (int32_t i = 0; i < count; ++i) dest[i] = digits[count - 1 - i];
    dest[count] = 0;
}

// ---- MD5 ----

void GenerateMD5FromString(const uint8_t *bytes, int32_t length, int32_t *a, int32_t *b, int32_t *c,
                           int32_t *d) {
    uint32_t state[4];
    md5::Digest(bytes, length < 0 ? 0 : size_t(length), state);
    *a = int32_t(state[0]);
    *b = int32_t(state[1]);
    *c = int32_t(state[2]);
    *d = int32_t(state[3]);
}

// ---- lines of the open file ----

void ReadStringLine(char *dest) {
    int32_t length = 0;
    for (;;) {
        uint8_t byte = 0;
        FileRead(&byte, 1);
        if (byte == '\r' || byte == '\n') break;
        if (byte != ' ' && byte != '\t' && byte != ';' && length < STRING_LINE_SIZE - 1)
            dest[length++] = char(byte);
        if (ReachedEndOfFile()) break;
    }
    dest[length] = 0;
}

void ClearToZero(void *memory, size_t n) {
    uint8_t *bytes = (uint8_t *)memory;
    const size_t block = 4096;
    for (size_t at = 0; at < n; at += block) {
        const size_t len = n - at < block ? n - at : block;
        uint64_t any = 0;
        for (size_t i = 0; i < len / 8; ++i) {
            uint64_t word;
            memcpy(&word, bytes + at + 8 * i, 8);
            any |= word;
        }
        for (size_t i = len & ~(size_t)7; i < len; ++i) any |= bytes[at + i];
        if (any) memset(bytes + at, 0, len);
    }
}
