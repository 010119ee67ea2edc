// GIF writing: the container and a standard LZW coder.
#include "tools/quill/common/gif_writer.h"

#include <unordered_map>

namespace quill {

namespace {

enum { LZW_MAX_CODES = 4096, LZW_MAX_BITS = 12 };

// Packs codes least significant bit first into 255-byte sub-blocks.
class CodeWriter {
  public:
    explicit CodeWriter(std::vector<uint8_t> &out) : out_(out) {}

    void Put(uint32_t code, int bits) {
        buffer_ |= code << count_;
        count_ += bits;
        while (count_ >= 8) {
            Byte(uint8_t(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        if (count_ > 0) Byte(uint8_t(buffer_));
        Flush();
        out_.push_back(0);
    }

  private:
    void Byte(uint8_t b) {
        block_.push_back(b);
        if (block_.size() == 255) Flush();
    }
    void Flush() {
        if (block_.empty()) return;
        out_.push_back(uint8_t(block_.size()));
        out_.insert(out_.end(), block_.begin(), block_.end());
        block_.clear();
    }

    std::vector<uint8_t> &out_;
    std::vector<uint8_t> block_;
    uint32_t buffer_ = 0;
    int count_ = 0;
};

void PutU16(std::vector<uint8_t> &out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

} // namespace

std::vector<uint8_t> EncodeGifImageData(const std::vector<uint8_t> &indices, int minCodeSize) {
    std::vector<uint8_t> out;
    out.push_back(uint8_t(minCodeSize));
    CodeWriter writer(out);
    const uint32_t clearCode = 1u << minCodeSize;
    const uint32_t endCode = clearCode + 1;
    int codeSize = minCodeSize + 1;
    uint32_t next = clearCode + 2;
    std::unordered_map<uint32_t, uint32_t> table; // (prefix code << 8 | byte) -> code
    table.reserve(LZW_MAX_CODES);

    writer.Put(clearCode, codeSize);
    if (!indices.empty()) {
        uint32_t prefix = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            uint32_t key = prefix << 8 | indices[i];
            auto found = table.find(key);
            if (found != table.end()) {
                prefix = found->second;
                continue;
            }
            writer.Put(prefix, codeSize);
            table.emplace(key, next++);
            // The reader adds its entries one code later than this side, so it widens its codes
            // only after the entry beyond the current width exists here.
            if (next > (1u << codeSize) && codeSize < LZW_MAX_BITS) ++codeSize;
            if (next == LZW_MAX_CODES) {
                writer.Put(clearCode, codeSize);
                table.clear();
                codeSize = minCodeSize + 1;
                next = clearCode + 2;
            }
            prefix = indices[i];
        }
        writer.Put(prefix, codeSize);
    }
    writer.Put(endCode, codeSize);
    writer.Finish();
    return out;
}

std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<uint8_t> &pixels,
                               const std::array<Rgb, 256> &palette, const GifWriteOptions &options) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutU16(out, width);
    PutU16(out, height);
    out.push_back(0xF7); // global table of 256 entries, 8 bits per primary
    out.push_back(0);    // background index
    out.push_back(0);    // no aspect ratio
    for (const Rgb &c : palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    if (options.transparentZero) {
        // The sprite loader skips everything up to the image separator byte by byte, so this block
        // must not contain that byte: its delay is 0 and its transparent index is 0.
        const uint8_t control[] = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00};
        out.insert(out.end(), std::begin(control), std::end(control));
    }
    out.push_back(0x2C);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, width);
    PutU16(out, height);
    out.push_back(0); // no local table, not interlaced
    std::vector<uint8_t> data = EncodeGifImageData(pixels, 8);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x3B);
    return out;
}

} // namespace quill
