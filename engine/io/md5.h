// MD5 (RFC 1321) of a byte string, header-only: the engine's path digests and pack keys use it (through
// cask_format.h), and so do the tools and the desktop host, which read packs without the engine.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace md5 {

inline constexpr uint32_t SINE[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

inline constexpr uint8_t SHIFT[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

inline void Block(uint32_t state[4], const uint8_t *block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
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
        const uint32_t sum = a + f + SINE[i] + x[g];
        const int s = SHIFT[(i >> 4) * 4 + (i & 3)];
        a = d;
        d = c;
        c = b;
        b = b + ((sum << s) | (sum >> (32 - s)));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// A digest fed in pieces: Begin, any number of Add calls, Finish. Whole blocks are taken straight from
// the input; only a block that straddles two pieces, and the padded tail, are copied.
struct Stream {
    uint32_t state[4];
    uint8_t block[64];
    size_t fill;     // bytes waiting in block
    uint64_t length; // bytes added so far
};

inline void Begin(Stream &s) {
    s.state[0] = 0x67452301;
    s.state[1] = 0xefcdab89;
    s.state[2] = 0x98badcfe;
    s.state[3] = 0x10325476;
    s.fill = 0;
    s.length = 0;
}

inline void Add(Stream &s, const uint8_t *bytes, size_t count) {
    if (count == 0) return;
    s.length += count;
    if (s.fill > 0) {
        size_t take = 64 - s.fill < count ? 64 - s.fill : count;
        memcpy(s.block + s.fill, bytes, take);
        s.fill += take;
        bytes += take;
        count -= take;
        if (s.fill < 64) return;
        Block(s.state, s.block);
        s.fill = 0;
    }
    for (; count >= 64; bytes += 64, count -= 64) Block(s.state, bytes);
    if (count > 0) memcpy(s.block, bytes, count);
    s.fill = count;
}

// The four state words A, B, C, D after everything added.
inline void Finish(Stream &s, uint32_t state[4]) {
    uint8_t tail[128];
    memset(tail, 0, sizeof(tail));
    if (s.fill > 0) memcpy(tail, s.block, s.fill);
    tail[s.fill] = 0x80;
    const size_t tailSize = s.fill < 56 ? 64 : 128;
    const uint64_t bits = s.length * 8;
    for (int i = 0; i < 8; ++i) tail[tailSize - 8 + i] = uint8_t(bits >> (8 * i));
    Block(s.state, tail);
    if (tailSize == 128) Block(s.state, tail + 64);
    memcpy(state, s.state, sizeof(s.state));
}

// The four state words A, B, C, D of a whole message; any length works.
inline void Digest(const uint8_t *bytes, size_t length, uint32_t state[4]) {
    Stream s;
    Begin(s);
    Add(s, bytes, length);
    Finish(s, state);
}

} // namespace md5
