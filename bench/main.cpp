// quill_bench's entry: runs every benchmark (progress and Google Benchmark's own lines on stderr),
// then prints on stdout one Markdown table of the figures that matter, each beside its peer or limit,
// with the ratio and the target. Medians over the repetitions (scripts/run-bench asks for several).
#include "bench/bench_report.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#ifndef QUILL_BENCH_BUILD_TYPE
// Keeps the header line of the table printable when the build passes no build type; PrintTable
// hands it to a %s, so a definition from the build has to be a string literal as well.
#define QUILL_BENCH_BUILD_TYPE "unknown"
#endif

namespace {

// ---- what the table shows ----

enum Sense { LOWER_IS_BETTER, HIGHER_IS_BETTER };

// One line of the table. The figure is the median of counter `value` of the benchmark run `run` (or,
// when `run` ends in '*', of the family member with the worst median, named in the figure; '=' in
// its place takes the member the row before chose). The peer's
// figure is the median of counter `peer`, or the fixed `limit` when peer is null. The ratio says how
// many times better ours is (peer / ours for times and sizes); the target is the ratio to reach.
struct Row {
    // Rows of one section must stand next to each other: PrintTable opens a new Markdown table
    // whenever this text differs from the row before.
    const char *section;
    const char *figure;
    // Matched against names that have been through NormalName, so options such as
    // "/iterations:240" must be left out here.
    const char *run;
    // In a '*' row this counter also decides which member of the family is the worst.
    const char *value;
    // Printed after our figure and the peer's alike, with no conversion, so `limit` has to be in
    // this unit: the 0.5 ms limit of a row in us is written 500.
    const char *unit;
    // Sets the direction of the ratio, and also what "worst" means when FindRun picks from a
    // family: the highest median for LOWER_IS_BETTER, the lowest for HIGHER_IS_BETTER.
    Sense sense;
    const char *peerName;
    // Several rows may read the same run with different counters here, as the three interpreter
    // rows do with "peer", "luajit_interp" and "luajit_jit".
    const char *peer;
    // Read only when `peer` is null. With 0 there as well, the row has nothing to compare with,
    // and its peer figure and ratio stay blank.
    double limit;
    // May be below 1 where ours is allowed to be slower: 1 / 1.5 is about 0.667, which lets ours
    // take up to 1.5 times the peer's time.
    double target;          // 0: no target
    // Only printed, never parsed, so a change of `target` needs this text changed by hand too.
    const char *targetText; // how the target reads
};

// About 16667 microseconds. Rows that use it as their limit must therefore have "us" as their
// unit.
constexpr double FRAME_US = 1e6 / 60.0;

const Row kRows[] = {
    // The game as it runs: the demo pack, an offscreen GL ES context, the frame texture in either layout.
    {"Game", "full frame, busiest demo stage, 16-bit frame: ProcessMainLoop with its GL calls",
     "BM_FullFrame/*", "value", "us", LOWER_IS_BETTER, "0.5 ms", nullptr, 500, 1, "< 0.5 ms"},
    {"Game", "  of which the frame upload (TransferQuillBuffer: one glTexSubImage2D)",
     "BM_FullFrame/=", "transfer_us", "us", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "  stage drawing alone (DrawStageGfx), same stage and frames", "BM_FullFrame/=", "draw_us", "us",
     LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "the GL driver drawing those frames (llvmpipe; a GPU's work on a phone)",
     "BM_FullFrame/=", "raster_us", "us", LOWER_IS_BETTER, "a 60 Hz frame", nullptr, FRAME_US, 0, ""},
    {"Game", "full frame, busiest demo stage, 32-bit frame (displays taller than 720 pixels)",
     "BM_FullFrame32/*", "value", "us", LOWER_IS_BETTER, "0.5 ms", nullptr, 500, 1, "< 0.5 ms"},
    {"Game", "  of which the frame upload (the doubled 32-bit conversion and its glTexSubImage2D)",
     "BM_FullFrame32/=", "transfer_us", "us", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "the GL driver drawing those frames (one pass of the doubled frame)",
     "BM_FullFrame32/=", "raster_us", "us", LOWER_IS_BETTER, "a 60 Hz frame", nullptr, FRAME_US, 0, ""},
    {"Game", "stage loading from a pack in the page cache, slowest stage", "BM_StageLoad/*", "value", "ms",
     LOWER_IS_BETTER, "50 ms", nullptr, 50, 1, "< 50 ms"},
    {"Game", "first stage loading of a new process (pack in the page cache)", "BM_StartUp", "first_load_ms",
     "ms", LOWER_IS_BETTER, "50 ms", nullptr, 50, 1, "< 50 ms"},
    {"Game", "start-up (entries up to StartupQuillEngine and the audio queue), new process", "BM_StartUp",
     "startup_ms", "ms", LOWER_IS_BETTER, "100 ms", nullptr, 100, 1, "< 100 ms"},
    {"Game",
     "the engine's own memory at its peak (heap + texture storage + resident static arrays), demo run, "
     "16-bit frame",
     "BM_DemoRun/16-bit", "own_mb", "MB", LOWER_IS_BETTER, "20 MB", nullptr, 20, 1, "< 20 MB"},
    {"Game", "  of which resident static arrays (the data and bss pages of the engine's executable)",
     "BM_DemoRun/16-bit", "statics_mb", "MB", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "  heap of the engine's code at its peak (an allocation counter)", "BM_DemoRun/16-bit",
     "heap_mb", "MB", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "  texture storage handed to GL (glTexImage2D) at its peak", "BM_DemoRun/16-bit", "textures_mb",
     "MB", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "the same with the doubled 32-bit frame (2 MB frame texture, 1.7 MB of staging)",
     "BM_DemoRun/32-bit", "own_mb", "MB", LOWER_IS_BETTER, "20 MB", nullptr, 20, 1, "< 20 MB"},
    {"Game", "  of which resident static arrays", "BM_DemoRun/32-bit", "statics_mb", "MB", LOWER_IS_BETTER,
     "", nullptr, 0, 0, ""},
    {"Game", "  texture storage handed to GL at its peak", "BM_DemoRun/32-bit", "textures_mb", "MB",
     LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game",
     "whole process: peak resident memory of the demo run (16-bit) minus a program that only makes the GL "
     "context",
     "BM_DemoRun/16-bit", "engine_mb", "MB", LOWER_IS_BETTER, "40 MB", nullptr, 40, 0, ""},
    {"Game", "  of which anonymous memory (statics, heap, the driver's copies of textures), sampled a frame",
     "BM_DemoRun/16-bit", "anon_mb", "MB", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "  of which pages of shared libraries (the GL driver's compiler and code), sampled a frame",
     "BM_DemoRun/16-bit", "file_mb", "MB", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "peak resident memory of the context-only program (the GL driver's share)", "BM_DemoRun/16-bit",
     "context_mb", "MB", LOWER_IS_BETTER, "", nullptr, 0, 0, ""},
    {"Game", "same for pelta1 --headless over the demo input (the menus, then Clover Cliffs 1 to its goal)",
     "BM_HostRun", "engine_mb", "MB", LOWER_IS_BETTER, "40 MB", nullptr, 40, 0, ""},

    // Software renderer: sprites against what a competent user of SDL2, SDL2_gfx or pixman would set up
    // for the same 32 x 32 picture on a 16-bit screen (bench/bench_sprites.cpp).
    {"Sprites", "DrawSprite, 32 x 32, sprite with holes", "BM_Sprite/plain-rle-holey", "value", "ns",
     LOWER_IS_BETTER, "SDL_BlitSurface, RLE colour key (SDL_RLEACCEL), RGB565", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawSprite, 32 x 32, solid sprite", "BM_Sprite/plain-rle-solid", "value", "ns",
     LOWER_IS_BETTER, "SDL_BlitSurface, RLE colour key (SDL_RLEACCEL), RGB565", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawSprite, 32 x 32, sprite with holes", "BM_Sprite/plain", "value", "ns", LOWER_IS_BETTER,
     "SDL_BlitSurface, 8-bit colour key, no RLE", "peer", 0, 0, ""},
    {"Sprites", "DrawScaledSprite, scale 700/512, per output pixel", "BM_Sprite/scaled-pixman", "value", "ns",
     LOWER_IS_BETTER, "pixman nearest-neighbour scale, OVER", "peer", 0, 3, ">= 3x"},
    {"Sprites", "DrawScaledSprite, scale 700/512, per output pixel", "BM_Sprite/scaled", "value", "ns",
     LOWER_IS_BETTER, "SDL_BlitScaled, sprite in the screen format", "peer", 0, 0, ""},
    {"Sprites", "DrawSpriteFlipped, both ways", "BM_Sprite/mirrored", "value", "ns", LOWER_IS_BETTER,
     "SDL_BlitSurface, 8-bit colour key (no mirroring in SDL2)", "peer", 0, 0, ""},
    {"Sprites", "DrawAlphaBlendedSprite, alpha 128", "BM_Sprite/alpha-pixman", "value", "ns", LOWER_IS_BETTER,
     "pixman OVER through a constant mask 128", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawAlphaBlendedSprite, alpha 128", "BM_Sprite/alpha", "value", "ns", LOWER_IS_BETTER,
     "SDL_BlitSurface, 8-bit, blend, alpha mod 128", "peer", 0, 0, ""},
    {"Sprites", "DrawAdditiveBlendedSprite, alpha 128", "BM_Sprite/additive-pixman", "value", "ns",
     LOWER_IS_BETTER, "pixman ADD through a constant mask 128", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawAdditiveBlendedSprite, alpha 128", "BM_Sprite/additive", "value", "ns", LOWER_IS_BETTER,
     "SDL_BlitSurface, add, alpha mod 128, screen format", "peer", 0, 0, ""},
    {"Sprites", "DrawSubtractiveBlendedSprite, alpha 128", "BM_Sprite/subtractive", "value", "ns",
     LOWER_IS_BETTER, "pixman DIFFERENCE through a constant mask 128", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawBlendedSprite (50 %)", "BM_Sprite/half", "value", "ns", LOWER_IS_BETTER,
     "pixman OVER through a constant mask 128", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawScaledTintMask, scale 700/512, per output pixel", "BM_Sprite/tintmask", "value", "ns",
     LOWER_IS_BETTER, "SDL_BlitScaled, sprite in the screen format", "peer", 0, 0, ""},
    {"Sprites", "DrawRotatedSprite, 32 x 32, any angle", "BM_Sprite/rotated", "value", "ns", LOWER_IS_BETTER,
     "SDL_RenderCopyEx, software renderer", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawRotoZoomSprite, 32 x 32, scale 700/512", "BM_Sprite/rotozoom-pixman", "value", "ns",
     LOWER_IS_BETTER, "pixman nearest affine transform, OVER", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawRotoZoomSprite, 32 x 32, scale 700/512", "BM_Sprite/rotozoom-gfx", "value", "ns",
     LOWER_IS_BETTER, "SDL2_gfx rotozoomSurface, unsmoothed, and its blit", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawRectangle 32 x 32, alpha 128", "BM_Sprite/rectangle", "value", "ns", LOWER_IS_BETTER,
     "SDL_RenderFillRect, blended, software renderer", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawRectangle 32 x 32, alpha 128", "BM_Sprite/rectangle-pixman", "value", "ns",
     LOWER_IS_BETTER, "pixman OVER fill", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawTintRectangle 32 x 32", "BM_Sprite/tint", "value", "ns", LOWER_IS_BETTER,
     "SDL_FillRect, same size (opaque)", "peer", 0, 0, ""},
    {"Sprites", "DrawQuad 32 x 32, opacity 128", "BM_Sprite/quad", "value", "ns", LOWER_IS_BETTER,
     "SDL_RenderGeometry, blended, software renderer", "peer", 0, 1.5, ">= 1.5x"},
    {"Sprites", "DrawTexturedQuad 32 x 32", "BM_Sprite/texturedquad", "value", "ns", LOWER_IS_BETTER,
     "SDL_RenderGeometry, textured, software renderer", "peer", 0, 1.5, ">= 1.5x"},

    // Tile layers over a 424 x 240 frame (stride 432) against the floor of any drawing with transparency:
    // a palette-lookup pass that keeps the pixel at index 0, without a branch per pixel.
    {"Layers", "keyed palette-lookup pass over the frame, branch-free (the floor)",
     "BM_Layer/branch-free-pass", "value", "us", LOWER_IS_BETTER, "the same pass with a branch per pixel",
     "peer", 0, 0, ""},
    {"Layers", "keyed palette-lookup pass with a branch per pixel", "BM_Layer/keyed-pass", "value", "us",
     LOWER_IS_BETTER, "memcpy of the frame", "peer", 0, 0, ""},
    {"Layers", "horizontal line scroll, one parallax entry", "BM_Layer/hscroll-plain", "value", "us",
     LOWER_IS_BETTER, "branch-free keyed pass", "peer", 0, 1 / 1.5, "<= 1.5x its time"},
    {"Layers", "horizontal line scroll, an entry and deformation per line", "BM_Layer/hscroll-per-line",
     "value", "us", LOWER_IS_BETTER, "branch-free keyed pass", "peer", 0, 1 / 1.5, "<= 1.5x its time"},
    {"Layers", "vertical line scroll, deformation per column", "BM_Layer/vscroll", "value", "us",
     LOWER_IS_BETTER, "branch-free keyed pass", "peer", 0, 1 / 1.5, "<= 1.5x its time"},
    {"Layers", "3D floor", "BM_Layer/3d-floor", "value", "us", LOWER_IS_BETTER, "branch-free keyed pass",
     "peer", 0, 1 / 1.5, "<= 1.5x its time"},
    {"Layers", "frame to a 32-bit texture (TransferQuillBuffer)", "BM_Frame32BitTransfer", "value", "us",
     LOWER_IS_BETTER, "memcpy of the 32-bit picture", "peer", 0, 0.8, ">= 0.8x"},
    {"Layers", "queueing 4096 image quads (RenderImage)", "BM_QueueImages", "value", "us", LOWER_IS_BETTER,
     "writing the same vertices plainly", "peer", 0, 0, ""},

    // Scripts and collision.
    {"Scripts", "interpreter, one object update", "BM_ScriptObjectUpdate", "value", "ns", LOWER_IS_BETTER,
     "Lua 5.4 (static library), same update over tables", "peer", 0, 3, ">= 3x"},
    {"Scripts", "interpreter, one object update", "BM_ScriptObjectUpdate", "value", "ns", LOWER_IS_BETTER,
     "LuaJIT 2.1 interpreter (JIT off), same update", "luajit_interp", 0, 1.5, ">= 1.5x"},
    {"Scripts", "interpreter, one object update", "BM_ScriptObjectUpdate", "value", "ns", LOWER_IS_BETTER,
     "LuaJIT 2.1 with its JIT (the far mark), same update", "luajit_jit", 0, 0, ""},
    {"Scripts", "ProcessObjects, 1184 active objects", "BM_ProcessObjects_1184Active", "value", "us",
     LOWER_IS_BETTER, "1 ms", nullptr, 1000, 0, ""},
    {"Scripts", "player tile collision, grounded at 16 px a frame", "BM_CollisionGripFlat16px", "value", "us",
     LOWER_IS_BETTER, "a 60 Hz frame", nullptr, FRAME_US, 0, ""},
    {"Scripts", "player tile collision, on a slope", "BM_CollisionGripRamp6px", "value", "us",
     LOWER_IS_BETTER, "a 60 Hz frame", nullptr, FRAME_US, 0, ""},
    {"Scripts", "256 object floor grips", "BM_CollisionObjectFloorGrips", "value", "us", LOWER_IS_BETTER,
     "a 60 Hz frame", nullptr, FRAME_US, 0, ""},

    // Audio, as multiples of real time (a block of 1024 frames at 44.1 kHz).
    {"Audio", "mixer: four sound channels and music", "BM_AudioMix", "value", "x real time", HIGHER_IS_BETTER,
     "SDL_MixAudioFormat, same channels", "peer", 0, 2, ">= 2x"},
    {"Audio", "mixer: four sound channels and music", "BM_AudioMix", "value", "x real time", HIGHER_IS_BETTER,
     "real time", nullptr, 1, 1, ">= 1x"},
    {"Audio", "music decoder (Tremor, from memory)", "BM_MusicDecode", "value", "x real time",
     HIGHER_IS_BETTER, "real time", nullptr, 1, 1, ">= 1x"},
    {"Audio", "music decoder (Tremor, integer)", "BM_MusicDecode", "value", "x real time", HIGHER_IS_BETTER,
     "reference float decoder (libvorbisfile)", "peer", 0, 0, ""},
    {"Audio", "whole mixer block, decoding music as it plays", "BM_AudioMixWithDecoding", "value",
     "x real time", HIGHER_IS_BETTER, "real time", nullptr, 1, 1, ">= 1x"},

    // Files.
    {"Files", "reading a 1 MiB pack entry in 4 KiB pieces", "BM_FileRead/4096/plain", "value", "MB/s",
     HIGHER_IS_BETTER, "stdio fread, same file", "peer", 0, 0, ""},
    {"Files", "reading a 1 MiB enciphered entry in 4 KiB pieces", "BM_FileRead/4096/enciphered", "value",
     "MB/s", HIGHER_IS_BETTER, "stdio fread, same file", "peer", 0, 0, ""},
    {"Files", "reading a 1 MiB pack entry a byte at a time", "BM_FileRead/1/plain", "value", "MB/s",
     HIGHER_IS_BETTER, "stdio getc, same file", "peer", 0, 0, ""},
};

// ---- collecting the runs ----

struct Sample {
    // One repetition's counters by name. A name that is absent means the run did not report it,
    // which is kept apart from a value of zero.
    std::map<std::string, double> counters;
    std::string label;
};

// All repetitions of one run. Samples and an error can both be present when only some repetitions
// failed; the table then uses the samples and shows the error only if there are none.
struct Collected {
    std::vector<Sample> samples;
    std::string error;
};

// A run's name without the options Google Benchmark appends ("/iterations:240", "/manual_time").
std::string NormalName(const std::string &name) {
    std::string out;
    size_t start = 0;
    // The test is <= because after the last part `start` becomes size() + 1, which ends the loop;
    // a `start` equal to size() is an empty part after a trailing slash and is still handled.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        // Options of the form key:value are known by their colon, the two timing modes by their
        // exact words. So "BM_FileRead/4096/plain/iterations:240" becomes
        // "BM_FileRead/4096/plain", the name the table rows use.
        if (part.find(':') == std::string::npos && part != "manual_time" && part != "real_time")
            out += (out.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return out;
}

// Google Benchmark's console lines go to stderr; every repetition of every run is kept for the table.
class TableReporter : public benchmark::ConsoleReporter {
  public:
    // Keyed by the normalised name, so repetitions gather under one entry. The map's sorted order
    // is also the order in which FindRun walks a family. PrintTable holds pointers into it, so it
    // must not change while the table is printed.
    std::map<std::string, Collected> runs;

    // The library calls this once for each batch of finished runs, so results are added to what
    // earlier calls collected.
    void ReportRuns(const std::vector<Run> &reports) override {
        for (const Run &run : reports) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation as runs of their own; counted as samples, they would distort the medians
            // taken here.
            if (run.run_type != Run::RT_Iteration) continue;
            // Creates the entry before the error check, so a run that only ever failed is still
            // found by its row and can show its message.
            Collected &c = runs[NormalName(run.run_name.str())];
            // A failed repetition adds no sample, since its counters may be incomplete. If several
            // fail, the last message is the one kept.
            if (run.error_occurred) {
                c.error = run.error_message;
                continue;
            }
            Sample s;
            for (const auto &counter : run.counters) s.counters[counter.first] = counter.second.value;
            s.label = run.report_label;
            c.samples.push_back(s);
        }
        // The base class gets the full batch, with the failed runs and aggregates skipped above,
        // so the console output loses nothing.
        benchmark::ConsoleReporter::ReportRuns(reports);
    }
};

// Takes its argument by value because it sorts it. An even count averages the middle two: 1, 2, 4,
// 10 gives 3. An empty list gives NAN, which the rest of the table code treats as "no figure";
// that check also keeps n / 2 - 1 from wrapping round.
double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Repetitions that lack the counter are left out instead of counting as zero; if none has it, the
// result is NAN.
double CounterMedian(const Collected &c, const char *name) {
    std::vector<double> v;
    for (const Sample &s : c.samples) {
        // Uses find() because operator[] would insert a zero for a missing name, and cannot be
        // called on a const map.
        auto it = s.counters.find(name);
        if (it != s.counters.end()) v.push_back(it->second);
    }
    return Median(v);
}

// Keeps about three significant digits: 123.4 prints as 123, 12.34 as 12.3, 1.234 as 1.23 and
// 0.1234 as 0.123. The format is chosen before rounding, so 99.96 prints as 100.0.
std::string Number(double v) {
    if (std::isnan(v)) return "-";
    char text[32];
    double a = std::fabs(v);
    snprintf(text, sizeof text, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3f", v);
    return text;
}

// The run a row reads: its own; for "family/*" the member whose figure is worst, which is remembered;
// for "family/=" the remembered member.
const Collected *FindRun(const TableReporter &r, const Row &row, std::string *member) {
    // Outlives the call: a '*' row writes it and the '=' rows after it read it. FindRun therefore
    // depends on being called in table order.
    static std::string chosen;
    std::string name = row.run;
    // back() on an empty string is undefined, so an empty run name gets 0 and takes the exact
    // lookup below.
    const char last = name.empty() ? 0 : name.back();
    if (last != '*' && last != '=') {
        auto it = r.runs.find(name);
        return it == r.runs.end() ? nullptr : &it->second;
    }
    // Drops only the mark and keeps the slash. "BM_FullFrame/" thus cannot match members of
    // BM_FullFrame32, which a prefix without the slash would.
    std::string prefix = name.substr(0, name.size() - 1);
    const Collected *worst = nullptr;
    double worstValue = 0;
    for (const auto &entry : r.runs) {
        if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
        std::string thisMember = entry.first.substr(prefix.size());
        if (last == '=') {
            // The remembered name is looked up within this row's own prefix. If no member bears
            // it, the loop runs out and the null result prints as "not measured".
            if (thisMember != chosen) continue;
            *member = thisMember;
            return &entry.second;
        }
        double v = CounterMedian(entry.second, row.value);
        if (std::isnan(v) && worst) continue;
        // Both comparisons are strict, so of two equal members the first in name order stays
        // chosen.
        bool worse = row.sense == LOWER_IS_BETTER ? v > worstValue : v < worstValue;
        // The first member is taken whatever its value. Without that, the initial 0 would never be
        // beaten in a HIGHER_IS_BETTER row, where positive rates are not below 0.
        if (!worst || worse) {
            worst = &entry.second;
            worstValue = v;
            *member = thisMember;
        }
    }
    // Stored even when no member was found: the empty name then stops the following '=' rows from
    // picking up the member of an earlier family.
    if (last == '*') chosen = *member;
    return worst;
}

// Returns at the first match, since /proc/cpuinfo repeats the field for each logical CPU.
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 10, "model name") == 0) {
            size_t colon = line.find(':');
            // The line reads "model name", a tab, a colon, a space and then the model, so the text
            // starts two characters after the colon.
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    }
    // Reached when the file cannot be opened or has no such field, as on some architectures.
    return "unknown CPU";
}

// Reads the affinity mask the process really runs under, so the header shows whether the
// measurement was pinned.
std::string PinnedCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
    std::string list;
    int count = 0;
    for (int i = 0; i < CPU_SETSIZE; ++i) {
        if (!CPU_ISSET(i, &set)) continue;
        // Only the first four numbers are written out, but the count goes on. A mask of 2 and 3
        // gives "2,3"; one of 0 to 7 builds "0,1,2,3", which is then replaced by "8 CPUs".
        if (++count <= 4) list += (list.empty() ? "" : ",") + std::to_string(i);
    }
    if (count > 4) list = std::to_string(count) + " CPUs";
    return list;
}

// The ratios of the rows that have one, for the chart scripts/run-bench draws: one line per row,
// "section<TAB>figure<TAB>ratio<TAB>target<TAB>met|missed|none<TAB>peer" (target 0 when the row has none).
FILE *OpenRatios() {
    const char *path = getenv("QUILL_BENCH_RATIOS");
    // Null stands for an unset or empty variable and for a file that would not open; PrintTable
    // then just skips the chart data. Mode "w" replaces the ratios of an earlier run.
    return path && *path ? fopen(path, "w") : nullptr;
}

void PrintTable(const TableReporter &r) {
    FILE *ratios = OpenRatios();
    char date[32];
    time_t now = time(nullptr);
    strftime(date, sizeof date, "%Y-%m-%d %H:%M", localtime(&now));
    // Stays at zero if getloadavg fails, so the header still has a number to print.
    double load[3] = {0, 0, 0};
    // Called after the benchmarks have run; the first element, the one printed, is the average
    // over the last minute.
    getloadavg(load, 3);
    struct utsname host;
    uname(&host);
    printf("Measured %s on %s (%ld CPUs, %s), pinned to CPU %s; build type %s; load average %.1f while "
           "measuring.\n\n",
           date, CpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), host.release, PinnedCpus().c_str(),
           QUILL_BENCH_BUILD_TYPE, load[0]);

    // Differs from every section name in kRows, so the first row opens the first table.
    const char *section = "";
    int missed = 0;
    for (const Row &row : kRows) {
        // Compares the text, because equal string literals in different rows need not share an
        // address.
        if (strcmp(section, row.section) != 0) {
            section = row.section;
            // Each table after the first needs a blank line before it, or Markdown would read its
            // header as one more row of the table above. The address comparison works because
            // `row` is a reference into kRows.
            printf("%s| %s | ours | beside | its figure | ratio | target |\n|---|---:|---|---:|---:|---|\n",
                   *section && &row != kRows ? "\n" : "", section);
        }
        // Fresh for each row: FindRun leaves it alone for an exact name, and empty means that no
        // member is added to the figure's text.
        std::string member;
        const Collected *c = FindRun(r, row, &member);
        std::string figure = row.figure;
        if (!member.empty()) figure += " (" + member + ")";
        // An unmeasured row keeps its place in the table, with the error if there was one. It goes
        // no further, so it has no line in the ratios file and does not count as a missed target.
        if (!c || c->samples.empty()) {
            printf("| %s | not measured%s%s | %s | | | %s |\n", figure.c_str(),
                   c && !c->error.empty() ? ": " : "", c ? c->error.c_str() : "", row.peerName,
                   row.targetText);
            continue;
        }
        double value = CounterMedian(*c, row.value);
        double peer = row.peer ? CounterMedian(*c, row.peer) : row.limit;
        double ratio = NAN;
        // A ratio the benchmark reported itself is preferred, as its median can differ from the
        // ratio of the medians: ours 1, 2, 4 against 2, 2, 12 has ratios 2, 1, 3 with median 2,
        // while both medians are 2 and give 1. It applies only to the "value" and "peer" pair, so
        // a row against "luajit_jit" has its own ratio worked out.
        if (row.peer && strcmp(row.peer, "peer") == 0 && strcmp(row.value, "value") == 0 &&
            !std::isnan(CounterMedian(*c, "ratio")))
            ratio = CounterMedian(*c, "ratio");
        else if (value > 0 && peer > 0)
            ratio = row.sense == LOWER_IS_BETTER ? peer / value : value / peer;
        std::string verdict = row.targetText;
        const char *status = "none";
        // Without a ratio there is no verdict: the target's text is printed bare and nothing is
        // counted as missed.
        if (row.target > 0 && !std::isnan(ratio)) {
            // One comparison serves both senses because the ratio already grows as ours gets
            // better. A frame of 400 us against the limit of 500 has 1.25 and meets 1; a layer of
            // 150 us against a pass of 120 us has 0.8 and meets 0.667.
            bool met = ratio >= row.target;
            verdict += met ? " met" : " **missed**";
            status = met ? "met" : "missed";
            missed += !met;
        }
        // Rows without a ratio have nothing to draw and are left out of the file.
        if (ratios && !std::isnan(ratio))
            fprintf(ratios, "%s\t%s\t%.6g\t%.6g\t%s\t%s\n", row.section, figure.c_str(), ratio, row.target,
                    status, row.peerName);
        std::string beside = row.peerName;
        // Blank when the row has neither a peer counter nor a limit. A peer counter that was named
        // but not reported shows as "-" with the unit.
        std::string peerText = (row.peer || row.limit > 0) ? Number(peer) + " " + row.unit : "";
        // The strings made by Number() within the call live until printf returns, so their c_str()
        // pointers stay valid there; saved in a variable beforehand, they would dangle.
        printf("| %s | %s %s | %s | %s | %s | %s |\n", figure.c_str(), Number(value).c_str(), row.unit,
               beside.c_str(), peerText.c_str(), std::isnan(ratio) ? "" : (Number(ratio) + "x").c_str(),
               verdict.c_str());
    }
    printf("\nRatio: how many times better ours is (the other figure / ours for times and sizes, ours / the "
           "other for rates). Targets missed: %d.\n",
           missed);
    if (ratios) fclose(ratios);
}

} // namespace

// Benchmarks are registered, run into the reporter and only then tabulated, as PrintTable needs
// every repetition for its medians.
int main(int argc, char **argv) {
    // Comes before Google Benchmark sees the arguments, so a child started for one measurement
    // neither has them parsed nor runs the whole suite. A negative result means an ordinary run;
    // any other is the child's exit status.
    int child = benchreport::RunChildMode(argc, argv);
    if (child >= 0) return child;
    // Removes the flags it knows from argv, so whatever the next check finds is unknown to it and
    // ends the program with status 1 before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Has to come before the run, since only benchmarks registered by then are run.
    benchreport::RegisterGameBenchmarks();
    TableReporter reporter;
    // The console reporter writes to stdout by default; moving both its streams leaves stdout to
    // the table alone, so it can be redirected into a file.
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintTable(reporter);
    // Missed targets appear only in the printed text and the ratios file; the exit status is 0 all
    // the same.
    return 0;
}
