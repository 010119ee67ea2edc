// Host-side pack lookup: header check, path digests and deciphering of one entry.
#include "host/common/pack_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/io/cask_cipher.h"

namespace {

// Entries the host reads are texts; anything larger is not one of them.
constexpr uint32_t MAX_HOST_ENTRY_SIZE = 16u << 20;

// MD5 of a short byte string, as the four state words A, B, C, D.
void Md5Words(const uint8_t *bytes, size_t length, uint32_t words[4]) {
    static const uint32_t sine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const uint8_t shift[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

    std::vector<uint8_t> message(bytes, bytes + length);
    message.push_back(0x80);
    while (message.size() % 64 != 56) message.push_back(0);
    uint64_t bits = uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i) message.push_back(uint8_t(bits >> (8 * i)));

    uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (size_t block = 0; block < message.size(); block += 64) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i) {
            const uint8_t *p = &message[block + size_t(i) * 4];
            m[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16)
                f = (b & c) | (~b & d), g = i;
            else if (i < 32)
                f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            else if (i < 48)
                f = b ^ c ^ d, g = (3 * i + 5) % 16;
            else
                f = c ^ (b | ~d), g = (7 * i) % 16;
            uint32_t rotated = a + f + sine[i] + m[g];
            int s = shift[(i / 16) * 4 + i % 4];
            a = d;
            d = c;
            c = b;
            b += (rotated << s) | (rotated >> (32 - s));
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d;
    }
    std::memcpy(words, h, sizeof(h));
}

// A key of the pack cipher: the digest of the number's decimal text (below 10^9), most significant
// byte of each word first.
void DeriveKey(uint32_t number, uint8_t key[CASK_KEY_SIZE]) {
    std::string text = std::to_string(number % 1000000000u);
    uint32_t words[4];
    Md5Words(reinterpret_cast<const uint8_t *>(text.data()), text.size(), words);
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) key[w * 4 + b] = uint8_t(words[w] >> (24 - 8 * b));
}

void Decipher(std::vector<uint8_t> *bytes, uint32_t entrySize) {
    uint8_t keyA[CASK_KEY_SIZE], keyB[CASK_KEY_SIZE];
    DeriveKey(entrySize * uint32_t(CASK_KEY_A_MUL) + uint32_t(CASK_KEY_A_ADD), keyA);
    DeriveKey((entrySize >> 1) + uint32_t(CASK_KEY_B_ADD), keyB);
    CaskCipherState state = CaskInitialState(entrySize);
    for (uint8_t &byte : *bytes) {
        byte = CaskDecipherByte(byte, keyA, keyB, state.posA, state.posB, state.stringNo, state.swap);
        CaskCipherAdvance(state);
    }
}

uint32_t Word32(const uint8_t *p, bool bigEndian) {
    return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                     : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct OpenFile {
    std::FILE *file = nullptr;
    ~OpenFile() {
        if (file) std::fclose(file);
    }
};

bool ReadAt(std::FILE *file, long at, void *out, size_t count) {
    return std::fseek(file, at, SEEK_SET) == 0 && std::fread(out, 1, count, file) == count;
}

} // namespace

std::string CheckDataPack(const std::string &path, int offset) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "a folder, not a data pack";
    OpenFile f;
    f.file = std::fopen(path.c_str(), "rb");
    if (!f.file) {
        if (errno == ENOENT) return "no such data pack";
        return std::string("cannot read the data pack (") + std::strerror(errno) + ")";
    }
    uint8_t header[CASK_HEADER_SIZE];
    if (!ReadAt(f.file, offset, header, sizeof(header)))
        return offset ? "too short for a data pack starting at offset " + std::to_string(offset)
                      : "too short for a data pack";
    if (std::memcmp(header, CASK_MAGIC, 4) != 0) {
        std::string where = offset ? " at offset " + std::to_string(offset) : std::string();
        bool elsewhere = false;
        uint8_t probe[4 + 255];
        size_t got = (std::fseek(f.file, 0, SEEK_SET) == 0) ? std::fread(probe, 1, sizeof(probe), f.file) : 0;
        for (size_t at = 0; at + 4 <= got && !elsewhere; ++at)
            elsewhere = std::memcmp(probe + at, CASK_MAGIC, 4) == 0;
        return "not a data pack (no CASK header" + where + ")" +
               (elsewhere ? "; the file holds one at another offset, give it as PATH@OFFSET" : "");
    }
    return "";
}

bool ReadPackEntry(const std::string &path, int offset, std::string_view entryPath,
                   std::vector<uint8_t> *bytes) {
    bytes->clear();
    OpenFile f;
    f.file = std::fopen(path.c_str(), "rb");
    uint8_t header[CASK_HEADER_SIZE];
    if (!f.file || !ReadAt(f.file, offset, header, sizeof(header)) || std::memcmp(header, CASK_MAGIC, 4) != 0)
        return false;
    if (std::fseek(f.file, 0, SEEK_END) != 0) return false;
    long fileLength = std::ftell(f.file);
    uint32_t count = uint32_t(header[6]) | uint32_t(header[7]) << 8;

    std::string lower(entryPath);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    uint32_t digest[4];
    Md5Words(reinterpret_cast<const uint8_t *>(lower.data()), lower.size(), digest);

    for (uint32_t e = 0; e < count; ++e) {
        uint8_t record[CASK_RECORD_SIZE];
        if (!ReadAt(f.file, offset + CASK_HEADER_SIZE + long(e) * CASK_RECORD_SIZE, record, sizeof(record)))
            return false; // the table is cut short
        bool match = true;
        for (int w = 0; w < 4; ++w) match = match && Word32(record + w * 4, true) == digest[w];
        if (!match) continue;
        uint32_t sizeWord = Word32(record + 20, false);
        uint32_t size = sizeWord & CASK_SIZE_MASK;
        long start = long(offset) + long(Word32(record + 16, false));
        if (start >= fileLength || size > MAX_HOST_ENTRY_SIZE) return false;
        size_t available = size_t(std::min<long>(long(size), fileLength - start));
        bytes->resize(available);
        if (!ReadAt(f.file, start, bytes->data(), available)) return false;
        if (sizeWord & CASK_ENCIPHERED_BIT) Decipher(bytes, size);
        return true;
    }
    return false;
}
