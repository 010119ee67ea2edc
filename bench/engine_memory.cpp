// The counters behind engine_memory.h: this executable's malloc family in front of the C library's,
// keeping the blocks the engine's code takes in a table, and glTexImage2D and glDeleteTextures in
// front of the GL library's, keeping the storage of each texture name.
#include "bench/engine_memory.h"

#include <GLES/gl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>

namespace enginememory {
namespace {

struct Range {
    uintptr_t start, end;
};

enum { RANGE_COUNT = 16, LIVE_SLOTS = 1 << 17, TEXTURE_NAMES = 4096 };

// Code of the engine and its statically linked decoders; writable segments of this executable.
Range codeRanges[RANGE_COUNT];
int codeRangeCount = 0;
Range dataRanges[RANGE_COUNT];
uintptr_t loadAddress;
int dataRangeCount = 0;

struct LiveBlock {
    void *pointer;
    size_t size;
};

std::atomic<bool> counting{false};
std::atomic_flag lock = ATOMIC_FLAG_INIT; // the driver's threads free blocks too
LiveBlock *live;                          // mapped by Start(), outside the static pages being measured
int64_t liveCount = 0;
int64_t heapNow = 0, heapPeak = 0, heapBlocks = 0;
int64_t *textureBytes; // mapped with the table of live blocks
int64_t textureNow = 0, texturePeak = 0;
int64_t eventPeak = 0, combinedPeak = 0, staticPeak = 0;
bool overflowed = false;

struct Locked {
    Locked() {
        while (lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { lock.clear(std::memory_order_release); }
};

bool FromEngine(const void *caller) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(caller);
    for (int i = 0; i < codeRangeCount; ++i)
        if (at >= codeRanges[i].start && at < codeRanges[i].end) return true;
    return false;
}

size_t Slot(const void *p) {
    return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> (64 - 17);
}

void NoteEvent() {
    if (heapNow + textureNow > eventPeak) eventPeak = heapNow + textureNow;
}

// Called with the lock held.
void Add(void *p, size_t size) {
    for (size_t i = Slot(p), n = 0; n < LIVE_SLOTS; i = (i + 1) % LIVE_SLOTS, ++n) {
        if (live[i].pointer) continue;
        live[i] = {p, size};
        ++liveCount;
        ++heapBlocks;
        heapNow += int64_t(size);
        if (heapNow > heapPeak) heapPeak = heapNow;
        NoteEvent();
        return;
    }
    overflowed = true;
}

// Called with the lock held; whether p was a counted block, and its size.
bool Remove(void *p, size_t *size) {
    if (liveCount == 0) return false;
    for (size_t i = Slot(p), n = 0; n < LIVE_SLOTS && live[i].pointer; i = (i + 1) % LIVE_SLOTS, ++n) {
        if (live[i].pointer != p) continue;
        *size = live[i].size;
        // move the rest of the run back so that lookups still find them
        size_t hole = i;
        for (size_t j = (i + 1) % LIVE_SLOTS; live[j].pointer; j = (j + 1) % LIVE_SLOTS) {
            const size_t home = Slot(live[j].pointer);
            const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (movable) {
                live[hole] = live[j];
                hole = j;
            }
        }
        live[hole] = {nullptr, 0};
        --liveCount;
        heapNow -= int64_t(*size);
        return true;
    }
    return false;
}

void Noted(void *p, size_t size, const void *caller) {
    if (!p || !counting.load(std::memory_order_relaxed) || !FromEngine(caller)) return;
    Locked held;
    Add(p, size);
}

void Forgotten(void *p) {
    if (!p || !counting.load(std::memory_order_relaxed)) return;
    Locked held;
    size_t size;
    Remove(p, &size);
}

int FindSegments(struct dl_phdr_info *info, size_t, void *data) {
    int *index = static_cast<int *>(data);
    const bool program = (*index)++ == 0;
    const bool ogg = info->dlpi_name && strstr(info->dlpi_name, "libogg.so");
    if (!program && !ogg) return 0;
    if (program) loadAddress = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const Range range = {info->dlpi_addr + segment.p_vaddr,
                             info->dlpi_addr + segment.p_vaddr + segment.p_memsz};
        if ((segment.p_flags & PF_X) && codeRangeCount < RANGE_COUNT) codeRanges[codeRangeCount++] = range;
        if (program && (segment.p_flags & PF_W) && dataRangeCount < RANGE_COUNT)
            dataRanges[dataRangeCount++] = range;
    }
    return 0;
}

// A page that costs memory: present (bit 63 of its pagemap entry) and mapped by this process alone
// (bit 56). A page of a table that was only ever read is present too, but as the kernel's one shared
// zero page, which has no such owner and costs nothing.
constexpr uint64_t kBacked = 1ull << 63 | 1ull << 56;

// Pages of the ranges that cost memory, from /proc/self/pagemap; with
// a file given, each present page's offset from the executable's load address is written there
// (nm's addresses), to see which arrays they hold.
int64_t ResidentDataBytes(FILE *pageList = nullptr) {
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0) return -1;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    int64_t resident = 0;
    uint64_t entries[512];
    for (int r = 0; r < dataRangeCount; ++r) {
        uintptr_t first = dataRanges[r].start / page, last = (dataRanges[r].end + page - 1) / page;
        while (first < last) {
            const size_t n = last - first < 512 ? size_t(last - first) : 512;
            const ssize_t got = pread(fd, entries, n * 8, off_t(first * 8));
            if (got <= 0) break;
            for (ssize_t i = 0; i < got / 8; ++i) {
                if ((entries[i] & kBacked) != kBacked) continue;
                ++resident;
                if (pageList)
                    fprintf(pageList, "%lx\n", (unsigned long)((first + uintptr_t(i)) * page - loadAddress));
            }
            first += uintptr_t(got / 8);
        }
    }
    close(fd);
    return resident * int64_t(page);
}

int64_t BytesPerPixel(GLenum format, GLenum type) {
    if (type != GL_UNSIGNED_BYTE) return 2; // the packed 16-bit types
    switch (format) {
        case GL_RGBA: return 4;
        case GL_RGB: return 3;
        case GL_LUMINANCE_ALPHA: return 2;
        default: return 1;
    }
}

void SetTextureBytes(GLuint name, int64_t bytes) {
    if (name >= TEXTURE_NAMES) return;
    textureNow += bytes - textureBytes[name];
    textureBytes[name] = bytes;
    if (textureNow > texturePeak) texturePeak = textureNow;
    NoteEvent();
}

template <typename F> F Next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

void Start() {
    const size_t bytes = sizeof(LiveBlock) * LIVE_SLOTS + sizeof(int64_t) * TEXTURE_NAMES;
    void *tables = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (tables == MAP_FAILED) return;
    live = static_cast<LiveBlock *>(tables);
    textureBytes = reinterpret_cast<int64_t *>(live + LIVE_SLOTS);
    int index = 0;
    codeRangeCount = dataRangeCount = 0;
    dl_iterate_phdr(FindSegments, &index);
    counting.store(true);
}

void Sample() {
    if (!counting.load(std::memory_order_relaxed)) return;
    const int64_t statics = ResidentDataBytes();
    Locked held;
    if (statics > staticPeak) staticPeak = statics;
    if (eventPeak + statics > combinedPeak) combinedPeak = eventPeak + statics;
    eventPeak = heapNow + textureNow;
}

Figures Read() {
    if (const char *path = getenv("QUILL_BENCH_PAGE_LIST")) {
        if (FILE *pageList = fopen(path, "w")) {
            ResidentDataBytes(pageList);
            fclose(pageList);
        }
    }
    Locked held;
    return {heapPeak, texturePeak, staticPeak, combinedPeak, heapBlocks, overflowed};
}

} // namespace enginememory

extern "C" {

void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t size) {
    void *p = __libc_malloc(size);
    enginememory::Noted(p, size, __builtin_return_address(0));
    return p;
}

void *calloc(size_t count, size_t size) {
    void *p = __libc_calloc(count, size);
    enginememory::Noted(p, count * size, __builtin_return_address(0));
    return p;
}

void *realloc(void *old, size_t size) {
    using namespace enginememory;
    if (!counting.load(std::memory_order_relaxed)) return __libc_realloc(old, size);
    const void *caller = __builtin_return_address(0);
    size_t oldSize = 0;
    bool counted = false;
    if (old) {
        Locked held;
        counted = Remove(old, &oldSize);
    }
    void *p = __libc_realloc(old, size);
    if (!p && size != 0 && counted) {
        Locked held; // the old block is still there
        Add(old, oldSize);
    } else if (p && (counted || FromEngine(caller))) {
        Locked held;
        Add(p, size);
    }
    return p;
}

void free(void *p) {
    enginememory::Forgotten(p);
    __libc_free(p);
}

// The engine gives pages of its staging memory back with madvise: the static pages are read just
// before, so that the combined peak of the interval that ends here counts them.
int madvise(void *address, size_t length, int advice) {
    using Real = int (*)(void *, size_t, int);
    static Real real = enginememory::Next<Real>("madvise");
    enginememory::Sample();
    return real ? real(address, length, advice) : -1;
}

GL_API void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                     GLsizei height, GLint border, GLenum format, GLenum type,
                                     const void *pixels) {
    using Real =
        void(GL_APIENTRY *)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
    static Real real = enginememory::Next<Real>("glTexImage2D");
    if (enginememory::counting.load(std::memory_order_relaxed) && target == GL_TEXTURE_2D && level == 0) {
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        const int64_t bytes =
            width > 0 && height > 0 ? int64_t(width) * height * enginememory::BytesPerPixel(format, type) : 0;
        enginememory::Locked held;
        enginememory::SetTextureBytes(GLuint(name), bytes);
    }
    if (real) real(target, level, internalFormat, width, height, border, format, type, pixels);
}

GL_API void GL_APIENTRY glDeleteTextures(GLsizei count, const GLuint *names) {
    using Real = void(GL_APIENTRY *)(GLsizei, const GLuint *);
    static Real real = enginememory::Next<Real>("glDeleteTextures");
    if (enginememory::counting.load(std::memory_order_relaxed) && names) {
        enginememory::Locked held;
        for (GLsizei i = 0; i < count; ++i) enginememory::SetTextureBytes(names[i], 0);
    }
    if (real) real(count, names);
}

} // extern "C"
