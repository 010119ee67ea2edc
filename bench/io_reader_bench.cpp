// The file reader against plain stdio on the same file: whole-entry reads in small and large pieces,
// plain and enciphered, a seek that replays the cipher, and a lookup in a full registry.
#include "engine/io/io.h"
#include "tests/support/io_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum { ENTRY_BYTES = 1 << 20 };

std::string SmallName(int i) {
    char name[16];
    snprintf(name, sizeof(name), "f%d", i);
    return name;
}

// One pack with a 1 MiB entry stored plain and the same bytes enciphered, plus 4094 small entries so
// the registry is full; the last small entry is the worst case for the linear lookup.
struct BenchPack {
    iofix::TempDir dir;
    std::string path;
    BenchPack() {
        std::vector<iofix::PackEntry> entries = {{"plain.bin", iofix::Pattern(ENTRY_BYTES, 1), false},
                                                 {"ciphered.bin", iofix::Pattern(ENTRY_BYTES, 1), true}};
        for (int i = 0; i < CASK_ENTRY_COUNT - 2; ++i) entries.push_back({SmallName(i), {1}, false});
        path = dir.Write("bench.pack", iofix::BuildPack(entries));
    }
    void Register() {
        CloseFile();
        CloseCASKContainers();
        AddToCASKContainer(path.c_str(), 0);
    }
};

BenchPack &Pack() {
    static BenchPack pack;
    return pack;
}

// range(0): bytes per call; range(1): 1 for the enciphered entry
void BM_FileReadEntry(benchmark::State &state) {
    Pack().Register();
    const int32_t piece = int32_t(state.range(0));
    const char *name = state.range(1) ? "ciphered.bin" : "plain.bin";
    static uint8_t sink[65536];
    for (auto _ : state) {
        FileInfo info;
        LoadFile(name, &info);
        for (int32_t done = 0; done < ENTRY_BYTES; done += piece) FileRead(sink, piece);
        benchmark::DoNotOptimize(sink[0]);
        CloseFile();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ENTRY_BYTES);
}
BENCHMARK(BM_FileReadEntry)->ArgsProduct({{1, 4096}, {0, 1}});

// The peer: stdio reading the same bytes from the same file.
void BM_StdioReadPeer(benchmark::State &state) {
    Pack();
    const int32_t piece = int32_t(state.range(0));
    static uint8_t sink[65536];
    for (auto _ : state) {
        FILE *file = fopen(Pack().path.c_str(), "rb");
        fseek(file, CASK_HEADER_SIZE + CASK_ENTRY_COUNT * CASK_RECORD_SIZE, SEEK_SET);
        for (int32_t done = 0; done < ENTRY_BYTES; done += piece) {
            if (piece == 1) sink[0] = uint8_t(getc(file));
            else if (fread(sink, 1, size_t(piece), file) != size_t(piece)) break;
        }
        benchmark::DoNotOptimize(sink[0]);
        fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ENTRY_BYTES);
}
BENCHMARK(BM_StdioReadPeer)->Arg(1)->Arg(4096);

// A seek deep into an enciphered entry replays the cipher from the entry's start.
void BM_SeekEnciphered(benchmark::State &state) {
    Pack().Register();
    FileInfo info;
    LoadFile("ciphered.bin", &info);
    for (auto _ : state) SetFilePosition(ENTRY_BYTES - 1);
    CloseFile();
}
BENCHMARK(BM_SeekEnciphered);

void BM_LookupLastOfFullRegistry(benchmark::State &state) {
    Pack().Register();
    const std::string last = SmallName(CASK_ENTRY_COUNT - 3);
    for (auto _ : state) {
        FileInfo info;
        benchmark::DoNotOptimize(LoadFile(last.c_str(), &info));
    }
    CloseFile();
}
BENCHMARK(BM_LookupLastOfFullRegistry);

} // namespace
