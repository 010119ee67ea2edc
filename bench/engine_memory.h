// The engine's own memory, measured from inside the process that runs it: the heap its code takes, the
// pages of its static arrays that are resident, and the texture storage it asks GL for. Counting is
// off until Start() is called (only the demo-run child does), so the other benchmarks pay one branch
// per allocation.
#pragma once

#include <cstdint>

namespace enginememory {

struct Figures {
    int64_t heapPeak;     // bytes of the heap taken by the engine's own code, at its highest
    int64_t texturePeak;  // bytes of texture storage asked for with glTexImage2D, less deleted textures
    int64_t staticBytes;  // resident pages of this executable's data and bss, at the last Sample()
    int64_t combinedPeak; // the highest heap + textures + static pages seen at any moment
    int64_t heapBlocks;   // blocks the engine's code took in all
    bool overflowed;      // more live blocks than the table holds: the heap figures are too low
};

// Starts counting. The engine's code is this executable's own (the engine, stb_image and the
// integer Vorbis decoder are linked into it) and libogg, which the decoder frames its data with;
// allocations made from anywhere else (the C and C++ runtimes, the GL driver) are not the engine's.
void Start();

// Reads the resident static pages; call once a frame (the engine's madvise calls, which give pages
// back, take a sample too). Static pages only grow between two samples, so taking those at the end
// of the interval for all of it makes the combined peak a bound from above.
void Sample();

// The figures so far. With QUILL_BENCH_PAGE_LIST set to a path, the resident static pages are also
// listed there, as offsets to look up among `nm -S --size-sort` of the executable.
Figures Read();

} // namespace enginememory
