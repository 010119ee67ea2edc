// Fixture files built in code: a little-endian byte builder, a GIF encoder (real LZW, optional
// interlacing), and a temporary folder that the engine's reader sees as loose files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using ByteVector = std::vector<uint8_t>;

// Appends little-endian values; Str writes a length byte and the characters (the configuration's
// string form), Raw the characters alone.
class Bytes {
  public:
    Bytes &U8(uint32_t v);
    Bytes &U16(uint32_t v);
    Bytes &U32(uint32_t v);
    Bytes &Str(const std::string &text);
    Bytes &Raw(const std::string &text);
    Bytes &Append(const ByteVector &bytes);
    Bytes &Fill(size_t count, uint8_t value);
    const ByteVector &data() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

  private:
    ByteVector bytes_;
};

struct GifOptions {
    bool interlaced = false;
    int minCodeSize = 8;
    bool localTable = false;     // writes a 128-entry local colour table
    bool extensionBlock = false; // a graphic control extension before the image descriptor
    ByteVector palette;          // 768 bytes for the global table; zeros when empty
};

// A GIF whose logical screen and image are width x height, pixels given line by line from the top.
ByteVector EncodeGif(int width, int height, const ByteVector &pixels, const GifOptions &options = {});

// LZW-coded image data (minimum code size byte, sub-blocks, terminator) of the indices in order.
ByteVector EncodeGifImageData(const ByteVector &indices, int minCodeSize);

// A temporary folder that becomes the current directory for the fixture's lifetime, so the engine's
// reader finds files written here as loose files (no pack may be registered). Paths are stored in
// lower case, as the reader opens them.
class LooseFiles {
  public:
    LooseFiles();
    ~LooseFiles();
    LooseFiles(const LooseFiles &) = delete;
    LooseFiles &operator=(const LooseFiles &) = delete;

    void Write(const std::string &path, const ByteVector &bytes);
    void Write(const std::string &path, const Bytes &bytes) { Write(path, bytes.data()); }
    void Remove(const std::string &path);
    const std::string &root() const { return root_; }

  private:
    std::string root_;
    std::string previousDir_;
};

} // namespace fixture
