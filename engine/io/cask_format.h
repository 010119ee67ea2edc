// The data pack format alone: the header and record layout, the path digest that names an entry and
// the cipher of enciphered entries. The engine's reader, quill's pack writer and the desktop host's
// pack check all read and write packs through it; it includes nothing of the engine but md5.h, so
// programs that do not link the engine build with it.
//
// Layout. All numbers are little-endian except the digest words. A pack may start at an offset
// inside a larger file; every offset below counts from the pack's start.
//     header (8 bytes):  "CASK", a format word (written 0, read and ignored), the entry count (uint16)
//     N records (24 bytes each, right behind the header):
//         the path digest: four 32-bit words, each stored most significant byte first
//         the data offset (uint32)
//         the size word: the size in bits 0-30; bit 31 set when the entry is enciphered
//
// Path digest. An entry is found by the MD5 state words A, B, C, D of its path with 'A'-'Z' made
// lower case (its bytes, no terminator): "Data/Game/GameConfig.bin" and "data/game/gameconfig.bin"
// name the same entry.
//
// Cipher. An enciphered entry (bit 31 of its size word) stores every byte of its data transformed by a
// stream cipher whose state depends only on the entry's size and on the position within the entry.
// Another implementation can follow it from this description alone:
//
// Keys. For an entry of `size` bytes (the low 31 bits of the size word) take two numbers,
//     numberA = size * CASK_KEY_A_MUL + CASK_KEY_A_ADD        (unsigned 32-bit, wrapping)
//     numberB = (size >> 1) + CASK_KEY_B_ADD                  (unsigned 32-bit, wrapping)
// write each as decimal text of its value modulo 1000000000 without leading zeros ("0" for zero,
// exactly as ConvertIntegerToString does) and take the MD5 digest of that text (its bytes, no
// terminator). Key A is the digest of numberA, key B the digest of numberB, each laid out as MD5's
// four state words A, B, C, D, every word most significant byte first (so each 4-byte group is in
// reverse order compared with the usual printed digest).
//
// Initial state, at the entry's first byte:
//     posA = CASK_CIPHER_POS_A_START, posB = CASK_CIPHER_POS_B_START,
//     stringNo = ((size >> 3) + size + CASK_STRING_NO_ADD) & 127, swap = CASK_CIPHER_SWAP_START.
//
// Deciphering one stored byte s:
//     t = s ^ keyB[posB] ^ stringNo;  if swap, exchange the high and low nibbles of t;  plain = t ^
//     keyA[posA].
// Enciphering is the inverse: t = plain ^ keyA[posA]; swap nibbles if swap; s = t ^ keyB[posB] ^ stringNo.
//
// Advancing after every byte (read, skipped or written):
//     posA += 1; posB += 1;
//     if posA > 15:                               key A used up
//         if posB > CASK_CIPHER_B_LIMIT_WRAP:
//             stringNo = (stringNo + CASK_STRING_NO_STEP) & 127; swap ^= 1;
//             low  = stringNo % CASK_CIPHER_MOD_LOW  + CASK_CIPHER_OFFSET_LOW;
//             high = stringNo % CASK_CIPHER_MOD_HIGH + CASK_CIPHER_OFFSET_HIGH;
//             if swap: posA = high, posB = low;  else: posA = low, posB = high
//         else:
//             posA = 0; swap ^= 1
//     else if posB > CASK_CIPHER_B_LIMIT:         key B used up
//         posB = 0; swap ^= 1
//
// Seeking to position p within the entry restarts from the initial state and advances p times, so
// the state always corresponds to the position. Reading on past the entry's end keeps advancing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/io/md5.h"

// ---- layout ----

enum {
    CASK_MAGIC_SIZE = 4,
    CASK_HEADER_SIZE = 8,  // magic, format word, entry count
    CASK_RECORD_SIZE = 24, // digest, data offset, size word
    CASK_COUNT_AT = 6,     // the entry count's place in the header
    CASK_OFFSET_AT = 16,   // the data offset's place in a record
    CASK_SIZE_WORD_AT = 20 // the size word's place in a record
};

#define CASK_MAGIC "CASK"
#define CASK_SIZE_MASK 0x7FFFFFFFu
#define CASK_ENCIPHERED_BIT 0x80000000u

// One record of the entry table, decoded.
struct CaskRecord {
    uint32_t digest[4]; // MD5 state words A, B, C, D of the lower-case path
    uint32_t offset;    // of the data, from the pack's start
    uint32_t size;      // 31 bits
    bool enciphered;
};

inline uint32_t CaskGetLittle32(const uint8_t *bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline uint32_t CaskGetBig32(const uint8_t *bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

inline void CaskPutLittle32(uint8_t *bytes, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

inline void CaskPutBig32(uint8_t *bytes, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (24 - 8 * i));
}

// True when the CASK_HEADER_SIZE bytes at header begin a pack.
inline bool CaskHasMagic(const uint8_t *header) {
    for (int32_t i = 0; i < CASK_MAGIC_SIZE; ++i)
        if (header[i] != uint8_t(CASK_MAGIC[i])) return false;
    return true;
}

inline uint32_t CaskEntryCount(const uint8_t *header) {
    return uint32_t(header[CASK_COUNT_AT]) | uint32_t(header[CASK_COUNT_AT + 1]) << 8;
}

inline void CaskWriteHeader(uint8_t *header, uint16_t entryCount) {
    for (int32_t i = 0; i < CASK_MAGIC_SIZE; ++i) header[i] = uint8_t(CASK_MAGIC[i]);
    header[4] = 0;
    header[5] = 0;
    header[CASK_COUNT_AT] = uint8_t(entryCount);
    header[CASK_COUNT_AT + 1] = uint8_t(entryCount >> 8);
}

// The CASK_RECORD_SIZE bytes at bytes.
inline CaskRecord CaskReadRecord(const uint8_t *bytes) {
    CaskRecord record;
    for (int32_t w = 0; w < 4; ++w) record.digest[w] = CaskGetBig32(bytes + w * 4);
    record.offset = CaskGetLittle32(bytes + CASK_OFFSET_AT);
    const uint32_t sizeWord = CaskGetLittle32(bytes + CASK_SIZE_WORD_AT);
    record.size = sizeWord & CASK_SIZE_MASK;
    record.enciphered = (sizeWord & CASK_ENCIPHERED_BIT) != 0;
    return record;
}

// Sizes past 31 bits are cut to them: the writer refuses such entries before it gets here.
inline void CaskWriteRecord(uint8_t *bytes, const CaskRecord &record) {
    for (int32_t w = 0; w < 4; ++w) CaskPutBig32(bytes + w * 4, record.digest[w]);
    CaskPutLittle32(bytes + CASK_OFFSET_AT, record.offset);
    CaskPutLittle32(bytes + CASK_SIZE_WORD_AT,
                    (record.size & CASK_SIZE_MASK) | (record.enciphered ? CASK_ENCIPHERED_BIT : 0u));
}

inline bool CaskDigestsEqual(const uint32_t *a, const uint32_t *b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// ---- path digest ----

// The digest of the length bytes at path, with 'A'-'Z' taken as 'a'-'z'; any length works.
inline void CaskPathDigest(const char *path, size_t length, uint32_t digest[4]) {
    md5::Stream stream;
    md5::Begin(stream);
    uint8_t chunk[64];
    for (size_t at = 0; at < length; at += sizeof(chunk)) {
        const size_t count = length - at < sizeof(chunk) ? length - at : sizeof(chunk);
        for (size_t i = 0; i < count; ++i) {
            const char c = path[at + i];
            chunk[i] = uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        md5::Add(stream, chunk, count);
    }
    md5::Finish(stream, digest);
}

// ---- cipher ----

enum {
    CASK_KEY_SIZE = 16,
    CASK_KEY_A_MUL = 7,
    CASK_KEY_A_ADD = 0x5EED,
    CASK_KEY_B_ADD = 0x3A9F1,
    CASK_STRING_NO_ADD = 0x35,
    CASK_STRING_NO_STEP = 5,
    CASK_CIPHER_POS_A_START = 0,
    CASK_CIPHER_POS_B_START = 8,
    CASK_CIPHER_SWAP_START = 0,
    CASK_CIPHER_B_LIMIT_WRAP = 12, // when key A wraps with posB past this, the string number moves on
    CASK_CIPHER_B_LIMIT = 15,      // posB past this restarts key B on its own
    CASK_CIPHER_MOD_LOW = 9,
    CASK_CIPHER_OFFSET_LOW = 0,
    CASK_CIPHER_MOD_HIGH = 13,
    CASK_CIPHER_OFFSET_HIGH = 2 // high stays below 16: 12 + 2
};

// Cipher position within an entry; the reader keeps the same four values in its globals.
struct CaskCipherState {
    uint8_t posA;
    uint8_t posB;
    uint8_t stringNo; // 7 bits
    uint8_t swap;     // 1 while nibbles are exchanged
};

// Fills key with the MD5 state words of the decimal text of number, each most significant byte first.
// The text is what ConvertIntegerToString writes (the value modulo 10^9, no leading zeros); it is made
// here so that readers outside the engine (the desktop host) derive the same keys with this header.
inline void CaskDeriveKey(uint32_t number, uint8_t *key) {
    char digits[10];
    size_t count = 0;
    uint32_t value = number % 1000000000u;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    uint8_t text[10];
    for (size_t i = 0; i < count; ++i) text[i] = uint8_t(digits[count - 1 - i]);
    uint32_t words[4];
    md5::Digest(text, count, words);
    for (int32_t w = 0; w < 4; ++w) {
        key[w * 4 + 0] = uint8_t(words[w] >> 24);
        key[w * 4 + 1] = uint8_t(words[w] >> 16);
        key[w * 4 + 2] = uint8_t(words[w] >> 8);
        key[w * 4 + 3] = uint8_t(words[w]);
    }
}

// Both keys of an entry of the given size (low 31 bits of its size word).
inline void CaskDeriveKeys(uint32_t size, uint8_t *keyA, uint8_t *keyB) {
    CaskDeriveKey(size * uint32_t(CASK_KEY_A_MUL) + uint32_t(CASK_KEY_A_ADD), keyA);
    CaskDeriveKey((size >> 1) + uint32_t(CASK_KEY_B_ADD), keyB);
}

// The state at the entry's first byte.
inline CaskCipherState CaskInitialState(uint32_t size) {
    CaskCipherState state;
    state.posA = CASK_CIPHER_POS_A_START;
    state.posB = CASK_CIPHER_POS_B_START;
    state.stringNo = uint8_t(((size >> 3) + size + uint32_t(CASK_STRING_NO_ADD)) & 127);
    state.swap = CASK_CIPHER_SWAP_START;
    return state;
}

// One step after a byte. Any state, even one restored from a damaged record, is back inside the keys
// after one step; the byte functions mask the positions as well.
inline void CaskCipherAdvance(uint8_t &posA, uint8_t &posB, uint8_t &stringNo, uint8_t &swap) {
    ++posA;
    ++posB;
    if (posA >= CASK_KEY_SIZE) {
        if (posB > CASK_CIPHER_B_LIMIT_WRAP) {
            stringNo = uint8_t((stringNo + CASK_STRING_NO_STEP) & 127);
            swap ^= 1;
            uint8_t low = uint8_t(stringNo % CASK_CIPHER_MOD_LOW + CASK_CIPHER_OFFSET_LOW);
            uint8_t high = uint8_t(stringNo % CASK_CIPHER_MOD_HIGH + CASK_CIPHER_OFFSET_HIGH);
            posA = swap ? high : low;
            posB = swap ? low : high;
        } else {
            posA = 0;
            swap ^= 1;
        }
    } else if (posB > CASK_CIPHER_B_LIMIT) {
        posB = 0;
        swap ^= 1;
    }
}

inline void CaskCipherAdvance(CaskCipherState &state) {
    CaskCipherAdvance(state.posA, state.posB, state.stringNo, state.swap);
}

inline uint8_t CaskSwapNibbles(uint8_t value) {
    return uint8_t((value << 4) | (value >> 4));
}

inline uint8_t CaskDecipherByte(uint8_t stored, const uint8_t *keyA, const uint8_t *keyB, uint8_t posA,
                                uint8_t posB, uint8_t stringNo, uint8_t swap) {
    uint8_t value = uint8_t(stored ^ keyB[posB & 15] ^ stringNo);
    if (swap) value = CaskSwapNibbles(value);
    return uint8_t(value ^ keyA[posA & 15]);
}

inline uint8_t CaskEncipherByte(uint8_t plain, const uint8_t *keyA, const uint8_t *keyB, uint8_t posA,
                                uint8_t posB, uint8_t stringNo, uint8_t swap) {
    uint8_t value = uint8_t(plain ^ keyA[posA & 15]);
    if (swap) value = CaskSwapNibbles(value);
    return uint8_t(value ^ keyB[posB & 15] ^ stringNo);
}
