// The file reader against plain stdio on the same file, alternating: whole-entry reads in small and large
// pieces, plain and enciphered, a seek that replays the cipher, and a lookup in a full registry.
#include "bench/bench_report.h"
#include "engine/io/cask_format.h"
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

// Reads the whole entry in pieces of `piece` bytes.
void ReadEntry(const char *name, int32_t piece, uint8_t *sink) {
    FileInfo info;
    LoadFile(name, &info);
    for (int32_t done = 0; done < ENTRY_BYTES; done += piece) FileRead(sink, piece);
    benchmark::DoNotOptimize(sink[0]);
    CloseFile();
}

// The peer: stdio reading the same bytes from the same file.
void StdioReadEntry(int32_t piece, uint8_t *sink) {
    FILE *file = fopen(Pack().path.c_str(), "rb");
    if (!file) return;
    fseek(file, long(CASK_HEADER_SIZE) + long(CASK_ENTRY_COUNT) * long(CASK_RECORD_SIZE), SEEK_SET);
    for (int32_t done = 0; done < ENTRY_BYTES; done += piece) {
        if (piece == 1)
            sink[0] = uint8_t(getc(file));
        else if (fread(sink, 1, size_t(piece), file) != size_t(piece))
            break;
    }
    benchmark::DoNotOptimize(sink[0]);
    fclose(file);
}

// value and peer: MB/s of the engine's reader and of stdio over the same entry, alternating.
void BM_FileRead(benchmark::State &state, int32_t piece, bool ciphered) {
    Pack().Register();
    const char *name = ciphered ? "ciphered.bin" : "plain.bin";
    static uint8_t sink[65536];
    benchreport::Alternation timer;
    for (auto _ : state) {
        timer.StartOurs();
        ReadEntry(name, piece, sink);
        timer.StartPeer();
        StdioReadEntry(piece, sink);
        timer.Stop();
    }
    const double megabytes = double(state.iterations()) * double(int(ENTRY_BYTES)) / 1e6;
    if (timer.OursSeconds() > 0 && timer.PeerSeconds() > 0)
        benchreport::SetPair(state, megabytes / timer.OursSeconds(), megabytes / timer.PeerSeconds(), false);
    state.SetBytesProcessed(int64_t(state.iterations()) * ENTRY_BYTES);
}
const int registered = [] {
    for (int piece : {1, 4096}) {
        for (int ciphered : {0, 1}) {
            std::string name = "BM_FileRead/" + std::to_string(piece) + (ciphered ? "/enciphered" : "/plain");
            benchmark::RegisterBenchmark(name.c_str(), BM_FileRead, piece, ciphered != 0);
        }
    }
    return 0;
}();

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
