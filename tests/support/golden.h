// Golden hashes: a test hashes what the engine produced (the 16-bit frame, a buffer of render states,
// mixed audio) and compares it with the value stored under its name in tests/golden-hashes/<suite>.txt.
// Running with QUILL_UPDATE_GOLDEN=1 rewrites the stored values instead of failing; review the diff.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace golden {

// 64-bit FNV-1a of the bytes; chain calls by passing the previous result as seed.
uint64_t HashBytes(const void *data, size_t size, uint64_t seed = 0xcbf29ce484222325ull);

// Hash of the visible frame: GFX_LINESIZE x 240 pixels of frameBuffer, each as two little-endian bytes.
uint64_t FrameBufferHash();

// Compares hash with the stored value of suite/name. A missing entry fails (and prints the value to
// store); with QUILL_UPDATE_GOLDEN=1 the entry is written or replaced and the check passes.
::testing::AssertionResult MatchesGolden(const std::string &suite, const std::string &name, uint64_t hash);

// The folder holding the hash files: $QUILL_GOLDEN_DIR, or tests/golden-hashes of this source tree.
std::string GoldenDir();

} // namespace golden
