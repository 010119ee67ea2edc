// Writing and reading bytecode files.
#include "tools/quill/script/script_bytecode.h"

#include <algorithm>

namespace quill::script {

namespace {

// Turns BytecodeFile and LineMap values into little-endian bytes and back. The encoders append
// field after field to one vector, and the decoders walk a Reader over the same fields in the same
// order, so a change on one side needs its match on the other. Reader keeps a failure flag that
// stays down once a read runs past the end; later reads then give 0, which lets a decoder check
// once after a group of fields instead of after each one.
constexpr size_t kMaxBlockWords = 0x7F;

void PutU16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutI32(std::vector<uint8_t> &out, int32_t value) {
    uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A negative word must fail here: byte blocks are read back without a sign, so -1 stored as the
// byte 0xFF would return as 255.
bool FitsByte(int32_t word) {
    return word >= 0 && word <= 255;
}

// Words 0-255 go into byte blocks, the rest into word blocks; each maximal run is cut into blocks
// of at most 127 words. A short byte run between word runs still pays for its own header, since
// a byte costs one byte where a word costs four.
void PutSection(std::vector<uint8_t> &out, const std::vector<int32_t> &words) {
    // The count is in words, not bytes or blocks; ReadSection takes each block's words off it to
    // find the section's end.
    PutI32(out, int32_t(words.size()));
    size_t i = 0;
    while (i < words.size()) {
        // The first word sets the kind of the block and matches itself, so a block holds at least
        // one word and the loop moves on. A run of 200 small words becomes a block of 127 and a
        // block of 73.
        bool bytes = FitsByte(words[i]);
        size_t end = i;
        while (end < words.size() && end - i < kMaxBlockWords && FitsByte(words[end]) == bytes) ++end;
        // The low seven bits hold the word count, the top bit marks a word block: three small
        // words give 0x03 and 3 bytes, two large ones 0x82 and 8 bytes.
        out.push_back(uint8_t((end - i) | (bytes ? 0 : 0x80)));
        for (size_t j = i; j < end; ++j) {
            if (bytes)
                out.push_back(uint8_t(words[j]));
            else
                PutI32(out, words[j]);
        }
        i = end;
    }
}

struct Reader {
    const std::vector<uint8_t> &bytes;
    size_t pos = 0;
    bool ok = true;

    bool Need(size_t count) {
        // pos never passes the size, because it moves only after a successful check, so the
        // subtraction cannot wrap as a sum of pos and count could.
        if (ok && bytes.size() - pos >= count) return true;
        ok = false;
        return false;
    }
    uint8_t U8() { return Need(1) ? bytes[pos++] : 0; }
    uint32_t U16() {
        if (!Need(2)) return 0;
        uint32_t v = bytes[pos] | uint32_t(bytes[pos + 1]) << 8;
        pos += 2;
        return v;
    }
    int32_t I32() {
        if (!Need(4)) return 0;
        uint32_t v = bytes[pos] | uint32_t(bytes[pos + 1]) << 8 | uint32_t(bytes[pos + 2]) << 16 |
                     uint32_t(bytes[pos + 3]) << 24;
        pos += 4;
        return int32_t(v);
    }
};

// Appends the section's words to the vector. A count of zero or less gives an empty section, and
// the blocks need not be cut the way PutSection cuts them.
bool ReadSection(Reader &in, std::vector<int32_t> &words) {
    int32_t remaining = in.I32();
    while (in.ok && remaining > 0) {
        uint8_t header = in.U8();
        int32_t count = header & 0x7F;
        for (int32_t i = 0; i < count && in.ok; ++i) words.push_back((header & 0x80) ? in.I32() : in.U8());
        // A header with count 0 takes nothing off, but it has used up a byte, so the loop still
        // ends when the bytes do.
        remaining -= count;
    }
    return in.ok;
}

} // namespace

std::vector<uint8_t> EncodeBytecode(const BytecodeFile &file) {
    std::vector<uint8_t> out;
    PutSection(out, file.code);
    PutSection(out, file.jumpTable);
    // One count serves both object arrays, so objectCode and objectJump must have the same length;
    // the function arrays below share a count in the same way.
    PutU16(out, uint32_t(file.objectCode.size()));
    for (const auto &events : file.objectCode)
        for (int32_t p : events) PutI32(out, p);
    for (const auto &events : file.objectJump)
        for (int32_t p : events) PutI32(out, p);
    PutU16(out, uint32_t(file.functionCode.size()));
    for (int32_t p : file.functionCode) PutI32(out, p);
    for (int32_t p : file.functionJump) PutI32(out, p);
    return out;
}

bool DecodeBytecode(const std::vector<uint8_t> &bytes, BytecodeFile &file, std::string &error) {
    file = {};
    Reader in{bytes};
    if (!ReadSection(in, file.code)) {
        error = "the file ends inside the code section";
        return false;
    }
    if (!ReadSection(in, file.jumpTable)) {
        error = "the file ends inside the jump table section";
        return false;
    }
    // A count that could not be read is 0 and leaves in.ok false, so the check after both loops
    // covers it too. Being 16 bits wide, it also limits what resize can ask for.
    uint32_t objects = in.U16();
    file.objectCode.resize(objects);
    file.objectJump.resize(objects);
    for (auto &events : file.objectCode)
        for (int32_t &p : events) p = in.I32();
    for (auto &events : file.objectJump)
        for (int32_t &p : events) p = in.I32();
    if (!in.ok) {
        error = "the file ends inside the object section";
        return false;
    }
    uint32_t functions = in.U16();
    file.functionCode.resize(functions);
    file.functionJump.resize(functions);
    for (int32_t &p : file.functionCode) p = in.I32();
    for (int32_t &p : file.functionJump) p = in.I32();
    if (!in.ok) {
        error = "the file ends inside the function section";
        return false;
    }
    return true;
}

std::vector<uint8_t> EncodeLineMap(const LineMap &map) {
    std::vector<uint8_t> out = {'Q', 'L', 'I', 'N'};
    PutU16(out, 1);
    PutU16(out, uint32_t(map.files.size()));
    for (const std::string &file : map.files) {
        PutU16(out, uint32_t(file.size()));
        out.insert(out.end(), file.begin(), file.end());
    }
    PutI32(out, int32_t(map.entries.size()));
    for (const LineMap::Entry &e : map.entries) {
        PutI32(out, e.codePos);
        PutI32(out, int32_t(e.line));
        PutU16(out, e.file);
        // Fills the entry up to 12 bytes (4 + 4 + 2 + 2), the size DecodeLineMap counts with.
        PutU16(out, 0);
    }
    return out;
}

bool DecodeLineMap(const std::vector<uint8_t> &bytes, LineMap &map, std::string &error) {
    map = {};
    Reader in{bytes};
    // Six bytes are the four letters and the version, so the version read below cannot fail.
    if (bytes.size() < 6 || bytes[0] != 'Q' || bytes[1] != 'L' || bytes[2] != 'I' || bytes[3] != 'N') {
        error = "not a line map (it does not start with \"QLIN\")";
        return false;
    }
    in.pos = 4;
    if (uint32_t version = in.U16(); version != 1) {
        error = "line map version " + std::to_string(version) + "; this quill reads version 1";
        return false;
    }
    uint32_t files = in.U16();
    for (uint32_t i = 0; i < files && in.ok; ++i) {
        uint32_t length = in.U16();
        if (!in.Need(length)) break;
        map.files.emplace_back(bytes.begin() + long(in.pos), bytes.begin() + long(in.pos + length));
        in.pos += length;
    }
    // Taken as unsigned, a negative count becomes a huge one that the size check refuses; three
    // entries need 36 bytes still to come.
    uint32_t entries = uint32_t(in.I32());
    // each entry takes 12 bytes: a count past the end is a cut file, not a reason to reserve memory
    if (in.ok && uint64_t(entries) * 12 > bytes.size() - in.pos) in.ok = false;
    for (uint32_t i = 0; i < entries && in.ok; ++i) {
        LineMap::Entry e;
        e.codePos = in.I32();
        e.line = uint32_t(in.I32());
        e.file = uint16_t(in.U16());
        in.U16();
        if (in.ok && e.file >= map.files.size()) {
            error = "entry " + std::to_string(i) + " names source file " + std::to_string(e.file) + " of " +
                    std::to_string(map.files.size());
            return false;
        }
        map.entries.push_back(e);
    }
    if (!in.ok) {
        error = "the line map is cut short";
        return false;
    }
    return true;
}

std::string LineMapPath(const std::string &bytecodePath) {
    size_t dot = bytecodePath.rfind('.');
    size_t slash = bytecodePath.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "out.d/Zone1" becomes "out.d/Zone1.lines",
    // not "out.lines".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return bytecodePath + ".lines";
    return bytecodePath.substr(0, dot) + ".lines";
}

const LineMap::Entry *FindLine(const LineMap &map, int64_t codePos) {
    // entries ascend by position: the last one at or before it
    auto after = std::upper_bound(map.entries.begin(), map.entries.end(), codePos,
                                  [](int64_t pos, const LineMap::Entry &e) { return pos < e.codePos; });
    // With entries at 10 and 20, position 15 gives the one at 10 and position 5 gives null. The
    // pointer leads into map.entries and is valid only while that vector is unchanged.
    return after == map.entries.begin() ? nullptr : &*(after - 1);
}

std::vector<int32_t> PackString(const std::string &text) {
    std::vector<int32_t> words;
    words.push_back(int32_t(text.size()));
    // The words must start at 0: characters are ORed in, and the bytes left over are the
    // terminator. "abcd" takes 4 / 4 + 1 = 2 words, the second one 0; "AB" takes one, 0x41420000.
    std::vector<uint32_t> packed(size_t(StringWordCount(text.size())), 0);
    for (size_t i = 0; i < text.size(); ++i)
        packed[i / 4] |= uint32_t(static_cast<unsigned char>(text[i])) << (24 - 8 * (i % 4));
    for (uint32_t w : packed) words.push_back(int32_t(w));
    return words;
}

} // namespace quill::script
