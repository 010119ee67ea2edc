// UTF-8 for the text tools: decoding with the position of the first bad byte, and encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Decodes text into code points; false (with badOffset the byte offset of the fault) for malformed
// input, overlong forms and surrogate halves.
bool DecodeUtf8(std::string_view text, std::u32string &out, size_t *badOffset = nullptr);

std::string EncodeUtf8(char32_t c);
std::string EncodeUtf8(std::u32string_view text);

} // namespace quill
