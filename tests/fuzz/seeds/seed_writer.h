// Shared by the seed programs: writes each seed input as its own file in the corpus folder given on
// the command line, and joins a target's leading mode and parameter bytes with the file made by the
// tool chain.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace seeds {

using Bytes = std::vector<uint8_t>;

class Corpus {
  public:
    Corpus(int argc, char **argv, const char *name) : name_(name) {
        if (argc != 2) {
            std::fprintf(stderr, "usage: seed_%s CORPUS_DIR\n", name);
            ok_ = false;
            return;
        }
        dir_ = argv[1];
    }
    void Add(const Bytes &input) {
        if (!ok_) return;
        std::string path = dir_ + "/seed-" + std::to_string(count_++);
        FILE *out = std::fopen(path.c_str(), "wb");
        if (!out || (!input.empty() && std::fwrite(input.data(), 1, input.size(), out) != input.size()) ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "seed_%s: cannot write %s\n", name_, path.c_str());
            ok_ = false;
        }
    }
    // The mode byte(s), the parameter bytes padded with zeros to paramBytes, then the file.
    void Add(const Bytes &head, const Bytes &params, size_t paramBytes, const Bytes &file) {
        Bytes input = head;
        Bytes p = params;
        p.resize(paramBytes, 0);
        input.insert(input.end(), p.begin(), p.end());
        input.insert(input.end(), file.begin(), file.end());
        Add(input);
    }
    // Exit status for main: 0 when every seed was written and there was at least one.
    int Finish() const {
        if (ok_ && count_ == 0) std::fprintf(stderr, "seed_%s: no seeds\n", name_);
        return ok_ && count_ > 0 ? 0 : 1;
    }

  private:
    const char *name_;
    std::string dir_;
    int count_ = 0;
    bool ok_ = true;
};

// Little-endian parameter bytes.
inline void U8(Bytes &b, uint32_t v) {
    b.push_back(uint8_t(v));
}
inline void U16(Bytes &b, uint32_t v) {
    U8(b, v);
    U8(b, v >> 8);
}
inline void U32(Bytes &b, uint32_t v) {
    U16(b, v);
    U16(b, v >> 16);
}
inline Bytes Text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

} // namespace seeds
