// The engine's string helpers on zero-terminated 8-bit text, the number parser and printer, MD5,
// the line reader over the open file and the clear that leaves untouched pages alone.
#include "engine/io/io.h"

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

// ---- MD5 (RFC 1321) ----

static const uint32_t md5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

static const uint8_t md5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                     5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                     4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                     6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

static void MD5Block(uint32_t state[4], const uint8_t *block) {
    uint32_t x[16];
    for (int32_t i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int32_t i = 0; i < 64; ++i) {
        uint32_t f;
        int32_t g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        uint32_t sum = a + f + md5Sine[i] + x[g];
        a = d;
        d = c;
        c = b;
        b = b + ((sum << md5Shift[i]) | (sum >> (32 - md5Shift[i])));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// Whole blocks are taken straight from the input and only the tail is padded, so any length works.
void GenerateMD5FromString(const uint8_t *bytes, int32_t length, int32_t *a, int32_t *b, int32_t *c,
                           int32_t *d) {
    if (length < 0) length = 0;
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    int32_t whole = length / 64 * 64;
    for (int32_t pos = 0; pos < whole; pos += 64) MD5Block(state, bytes + pos);

    uint8_t tail[128];
    int32_t rest = length - whole;
    memset(tail, 0, sizeof(tail));
    if (rest > 0) memcpy(tail, bytes + whole, size_t(rest));
    tail[rest] = 0x80;
    int32_t tailSize = rest < 56 ? 64 : 128;
    uint64_t bits = uint64_t(uint32_t(length)) * 8;
    for (int32_t i = 0; i < 8; ++i) tail[tailSize - 8 + i] = uint8_t(bits >> (8 * i));
    MD5Block(state, tail);
    if (tailSize == 128) MD5Block(state, tail + 64);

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
        if (byte != ' ' && byte != '\t' && byte != ';' && length < STRING_LINE_SIZE - 1) dest[length++] = char(byte);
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
