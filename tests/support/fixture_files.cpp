// Fixture builders: byte streams, GIF encoding and the loose-file folder.
#include "tests/support/fixture_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace fixture {

// Keeps the low 8 bits of v and drops the rest without complaint; U16 and U32 depend on this to
// split a value.
Bytes &Bytes::U8(uint32_t v) {
    bytes_.push_back(uint8_t(v));
    return *this;
}

Bytes &Bytes::U16(uint32_t v) {
    return U8(v).U8(v >> 8);
}

// Low half first, so 0x12345678 is stored as 78 56 34 12.
Bytes &Bytes::U32(uint32_t v) {
    return U16(v).U16(v >> 16);
}

// The text must be at most 255 characters: the length byte holds just the low 8 bits of the size,
// while Raw writes every character.
Bytes &Bytes::Str(const std::string &text) {
    U8(uint32_t(text.size()));
    return Raw(text);
}

Bytes &Bytes::Raw(const std::string &text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

Bytes &Bytes::Append(const ByteVector &bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Bytes &Bytes::Fill(size_t count, uint8_t value) {
    bytes_.insert(bytes_.end(), count, value);
    return *this;
}

namespace {

// Codes packed least significant bit first into sub-blocks of at most 255 bytes.
class CodeWriter {
  public:
    // The code must fit in size bits, or its upper bits would mix into the next code. Up to 7 bits
    // wait in bits_ between calls: 256 in 9 bits pushes 0x00 and leaves a single 1 bit, then 5 in
    // 9 bits pushes 0x0B.
    void Put(uint32_t code, int size) {
        bits_ |= uint64_t(code) << count_;
        count_ += size;
        while (count_ >= 8) {
            data_.push_back(uint8_t(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    // Call once, after the last Put. Leftover bits go out as a final byte padded with zeros; 300
    // data bytes become blocks of 255 and 45, then the zero length that ends the chain.
    ByteVector Finish() {
        if (count_ > 0) data_.push_back(uint8_t(bits_));
        ByteVector out;
        for (size_t pos = 0; pos < data_.size(); pos += 255) {
            size_t n = std::min<size_t>(255, data_.size() - pos);
            out.push_back(uint8_t(n));
            out.insert(out.end(), data_.begin() + long(pos), data_.begin() + long(pos + n));
        }
        out.push_back(0);
        return out;
    }

  private:
    ByteVector data_;
    uint64_t bits_ = 0;
    int count_ = 0;
};

} // namespace

// Each index must be below clear, because a single pixel is its own code and larger values would
// collide with the clear and end codes. With minCodeSize 8, the indices 5 5 5 give the codes 256,
// 5, 258, 257.
ByteVector EncodeGifImageData(const ByteVector &indices, int minCodeSize) {
    const uint32_t clear = 1u << minCodeSize, end = clear + 1;
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = clear + 2;
    int size = minCodeSize + 1;
    CodeWriter out;
    out.Put(clear, size);
    // After each code the decoder adds one entry; it widens its codes when its next free entry
    // reaches the limit, which is one step behind the encoder's own count.
    auto emit = [&](uint32_t code) {
        out.Put(code, size);
        // Tested before the new entry is added, when next equals the decoder's count. From 9 bits,
        // the code emitted with next at 512 is the last 9-bit one.
        if (next >= (1u << size) && size < 12) ++size;
    };
    if (!indices.empty()) {
        uint32_t w = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            uint8_t k = indices[i];
            auto found = table.find({w, k});
            if (found != table.end()) {
                w = found->second;
                continue;
            }
            emit(w);
            // Codes stop at 12 bits, so a full table is dropped: the clear code still goes out at
            // the old width, and only then do both sides restart.
            if (next < 4096) {
                table[{w, k}] = next++;
            } else {
                out.Put(clear, size);
                table.clear();
                next = clear + 2;
                size = minCodeSize + 1;
            }
            w = k;
        }
        emit(w);
    }
    out.Put(end, size);
    ByteVector data{uint8_t(minCodeSize)};
    ByteVector blocks = out.Finish();
    data.insert(data.end(), blocks.begin(), blocks.end());
    return data;
}

ByteVector EncodeGif(int width, int height, const ByteVector &pixels, const GifOptions &options) {
    Bytes b;
    b.Raw("GIF89a").U16(uint32_t(width)).U16(uint32_t(height)).U8(0xF7).U8(0).U8(0);
    // A palette of any size other than 768 bytes is replaced by zeros, since the header has
    // already promised 256 entries.
    if (options.palette.size() == 768)
        b.Append(options.palette);
    else
        b.Fill(768, 0);
    if (options.extensionBlock) b.U8(0x21).U8(0xF9).U8(4).U8(1).U16(0).U8(0).U8(0);
    b.U8(0x2C).U16(0).U16(0).U16(uint32_t(width)).U16(uint32_t(height));
    // The low three bits, 6, declare 2^7 = 128 colours, which is the 384 bytes filled in below.
    b.U8((options.localTable ? 0x86 : 0) | (options.interlaced ? 0x40 : 0));
    if (options.localTable) b.Fill(384, 0x55);

    ByteVector ordered;
    if (!options.interlaced) {
        ordered = pixels;
    } else {
        // Rows are reordered into four passes; for height 8 the order is 0, 4, 2, 6, 1, 3, 5, 7.
        // The pixels must hold width x height bytes.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = start[pass]; y < height; y += step[pass])
                ordered.insert(ordered.end(), pixels.begin() + long(y) * width,
                               pixels.begin() + long(y + 1) * width);
        }
    }
    b.Append(EncodeGifImageData(ordered, options.minCodeSize)).U8(0x3B);
    return b.data();
}

LooseFiles::LooseFiles() {
    char cwd[4096];
    // Saved before chdir so the destructor can go back. The current directory belongs to the whole
    // process, so nested fixtures must end in reverse order.
    previousDir_ = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-fixture-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) ADD_FAILURE() << "cannot create a temporary folder";
    root_ = buffer.data();
    if (chdir(root_.c_str()) != 0) ADD_FAILURE() << "cannot enter " << root_;
}

LooseFiles::~LooseFiles() {
    // Leaves the folder before deleting it. The error code overload keeps a failed removal from
    // throwing out of the destructor.
    if (chdir(previousDir_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previousDir_;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

static std::string Lower(std::string path) {
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return path;
}

// The path must be relative, as an absolute one would replace root_ in the join. Only this part is
// lowered, because the folder name from mkdtemp may contain capitals.
void LooseFiles::Write(const std::string &path, const ByteVector &bytes) {
    std::filesystem::path full = std::filesystem::path(root_) / Lower(path);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

void LooseFiles::Remove(const std::string &path) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(root_) / Lower(path), ignored);
}

} // namespace fixture
