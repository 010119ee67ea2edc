// The cipher of enciphered pack entries, shared by the engine's reader and the tools that write packs.
//
// An enciphered entry (bit 31 of its size word) stores every byte of its data transformed by a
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

#include <stdint.h>

#include "engine/io/io.h"
#include "engine/io/md5.h"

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
