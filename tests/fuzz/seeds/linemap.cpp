// Writes the seed corpus of fuzz_linemap: sound line maps (one file, several files, positions in both
// loads' code) and an empty one.
#include <string>
#include <vector>

#include "tests/fuzz/seeds/seed_writer.h"

namespace {

struct Entry {
    uint32_t codePos, line, file;
};

seeds::Bytes Map(const std::vector<std::string> &files, const std::vector<Entry> &entries) {
    seeds::Bytes b = {'Q', 'L', 'I', 'N'};
    seeds::U16(b, 1);
    seeds::U16(b, uint32_t(files.size()));
    for (const std::string &f : files) {
        seeds::U16(b, uint32_t(f.size()));
        b.insert(b.end(), f.begin(), f.end());
    }
    seeds::U32(b, uint32_t(entries.size()));
    for (const Entry &e : entries) {
        seeds::U32(b, e.codePos);
        seeds::U32(b, e.line);
        seeds::U16(b, e.file);
        seeds::U16(b, 0);
    }
    return b;
}

} // namespace

int main(int argc, char **argv) {
    seeds::Corpus corpus(argc, argv, "linemap");
    corpus.Add(Map({}, {}));
    corpus.Add(Map({"Scripts/Player.txt"}, {{1, 1, 0}, {9, 2, 0}, {30, 7, 0}}));
    corpus.Add(Map({"Scripts/Global.txt", "Scripts/Stage/Boss.txt", "Scripts/Include/Maths.txt"},
                   {{2048, 3, 0}, {2100, 40, 1}, {3000, 2, 2}, {5000, 12, 1}, {8000, 99, 0}}));
    return 0;
}
