// What the frame loop may take from the system: 1200 frames of the demo game's menus and of play are
// watched by an allocator of this program's own (it takes the place of the C library's malloc family
// and counts what the render thread asks for while a frame runs) and by wrappers of fopen and fclose.
// Nothing may be allocated in those frames except the arrays of a mesh that loads (kept until the
// meshes are cleared) and the pixels of a decoded picture (freed before the frame ends); the C
// library's own stream records are its business, and so is the music decoder's state, which the
// decoder makes when a track is opened and while it decodes on the audio side. Whatever the frames
// took must be back once the engine is shut down. No file may stay open once a frame is over, and
// never is more than one open at once.
#include "engine/core/core_internal.h"
#include "tests/support/fake_gl.h"
#include "tests/unit/reliability_demo.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <string>

// The sanitizers bring allocators of their own (gcc says so with macros, clang with __has_feature).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUILL_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QUILL_SANITIZED_ALLOCATOR)
#define QUILL_COUNT_ALLOCATIONS 0
#else
#define QUILL_COUNT_ALLOCATIONS 1
#endif

namespace counting {

// Live blocks handed out while counting, so a frame's leftovers can be told from its temporaries.
enum { LIVE_SLOTS = 1 << 16 };
struct LiveBlock {
    void *pointer;
    size_t size;
};

thread_local int active = 0;  // > 0 while the engine's frame runs on this thread
thread_local int library = 0; // > 0 inside the C library's streams and the music decoder
LiveBlock live[LIVE_SLOTS];
int64_t allocations = 0; // blocks handed out while counting
int64_t frees = 0;       // of them, returned while counting
int64_t liveCount = 0;
size_t largest = 0; // the largest block asked for while counting
int openFiles = 0;  // streams the engine opened and has not closed
int mostOpenFiles = 0;

inline bool Counting() {
    return active > 0 && library == 0;
}

size_t Slot(void *p) {
    return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 48;
}

void Noted(void *p, size_t size) {
    if (!p || !Counting()) return;
    ++allocations;
    if (size > largest) largest = size;
    for (size_t i = Slot(p), n = 0; n < LIVE_SLOTS; i = (i + 1) % LIVE_SLOTS, ++n) {
        if (live[i].pointer) continue;
        live[i] = {p, size};
        ++liveCount;
        return;
    }
    std::abort(); // more live blocks than the table holds: the engine leaks without bound
}

void Forgotten(void *p) {
    if (!p || liveCount == 0) return;
    for (size_t i = Slot(p), n = 0; n < LIVE_SLOTS && live[i].pointer; i = (i + 1) % LIVE_SLOTS, ++n) {
        if (live[i].pointer != p) continue;
        // remove, moving the rest of the run back so lookups still find them
        size_t hole = i;
        for (size_t j = (i + 1) % LIVE_SLOTS; live[j].pointer; j = (j + 1) % LIVE_SLOTS) {
            size_t home = Slot(live[j].pointer);
            bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
            if (movable) {
                live[hole] = live[j];
                hole = j;
            }
        }
        live[hole] = {nullptr, 0};
        --liveCount;
        ++frees;
        return;
    }
}

struct Library {
    Library() { ++library; }
    ~Library() { --library; }
};

template <typename F> F Next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace counting

extern "C" {

#if QUILL_COUNT_ALLOCATIONS
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t size) {
    void *p = __libc_malloc(size);
    counting::Noted(p, size);
    return p;
}
void *calloc(size_t count, size_t size) {
    void *p = __libc_calloc(count, size);
    counting::Noted(p, count * size);
    return p;
}
void *realloc(void *old, size_t size) {
    counting::Forgotten(old);
    void *p = __libc_realloc(old, size);
    counting::Noted(p, size);
    return p;
}
void free(void *p) {
    counting::Forgotten(p);
    __libc_free(p);
}
void *memalign(size_t alignment, size_t size) {
    void *p = __libc_memalign(alignment, size);
    counting::Noted(p, size);
    return p;
}
void *aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size) {
    void *p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void *valloc(size_t size) {
    return memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

FILE *fopen(const char *path, const char *mode) {
    static auto real = counting::Next<FILE *(*)(const char *, const char *)>("fopen");
    counting::Library inside;
    FILE *file = real(path, mode);
    if (file && counting::active > 0 && ++counting::openFiles > counting::mostOpenFiles)
        counting::mostOpenFiles = counting::openFiles;
    return file;
}

int fclose(FILE *file) {
    static auto real = counting::Next<int (*)(FILE *)>("fclose");
    counting::Library inside;
    if (counting::active > 0) --counting::openFiles;
    return real(file);
}
#endif

} // extern "C"

namespace {

int OpenDescriptors() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

struct FrameRecord {
    int64_t allocations;
    int64_t kept;    // blocks still live when the frame was over
    int meshes;      // meshes loaded in the frame
    uint64_t images; // pictures loaded in the frame (whole texture images uploaded)
};

TEST(ReliabilityResources, MenusAndPlayAllocateOnlyMeshesAndPictures) {
    if (!QUILL_COUNT_ALLOCATIONS) GTEST_SKIP() << "a sanitizer's allocator is in use";
    const std::string pack = reliability::DemoPack();
    if (pack.empty()) GTEST_SKIP() << "no demo pack (build/data/Data.pack); build with QUILL_DEMO=ON";
    iofix::TempDir dir;
    reliability::StartDemo(pack, dir.Path("SaveData.bin"));
    ASSERT_EQ(engineInit, 1);
    const int descriptors = OpenDescriptors();

    // 900 frames of the menus (the two splash screens, the title, the main menu and what taps in the
    // middle open; a tap every 40 frames), then 300 frames of the first stage, running and jumping
    const int MENU_FRAMES = 900, FRAMES = MENU_FRAMES + 300;
    std::vector<FrameRecord> frames;
    for (int f = 0; f < FRAMES; ++f) {
        if (f == MENU_FRAMES) reliability::StartStage(1, 0);
        if (f < MENU_FRAMES && f % 40 == 20) AddTouch(427.0f, 260.0f, 0);
        if (f < MENU_FRAMES && f % 40 == 22) RemoveTouch(0);
        if (f >= MENU_FRAMES) {
            SetKeyData(KEY_RIGHT, 1);
            SetKeyData(KEY_A, f % 50 < 10);
        }
        const int meshesBefore = meshCount;
        const uint64_t imagesBefore = fakegl::state.images;
        const int64_t allocationsBefore = counting::allocations, liveBefore = counting::liveCount;
        ++counting::active;
        if (RelaxedLoad(musicStatus) == MUSIC_LOADING) {
            // the frame's first step: a requested track is read and its decoder opened
            counting::Library decoder;
            LoadMusicData();
        }
        ProcessMainLoop();
        --counting::active;
        QuillPumpAudio(1, nullptr, nullptr); // the audio side's block
        frames.push_back({counting::allocations - allocationsBefore, counting::liveCount - liveBefore,
                          meshCount - meshesBefore, fakegl::state.images - imagesBefore});

        ASSERT_EQ(cFileHandle, nullptr) << "frame " << f << " left the reader's file open";
        ASSERT_EQ(counting::openFiles, 0) << "frame " << f << " left a stream open";
        ASSERT_EQ(OpenDescriptors(), descriptors) << "frame " << f << " left a file descriptor open";
    }
    reliability::StopDemo();
    EXPECT_EQ(counting::liveCount, 0) << "blocks the frames took were never given back";

    // A picture's decoding takes a few blocks (its pixels and the decoder's work space) and gives them
    // back; a mesh keeps at most three (vertices, indices, key frames).
    const int64_t BLOCKS_PER_PICTURE = 64;
    int quietFrames = 0, meshes = 0;
    uint64_t images = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        const FrameRecord &r = frames[f];
        meshes += r.meshes;
        images += r.images;
        EXPECT_LE(r.kept, 3 * r.meshes)
            << "frame " << f << " kept " << r.kept << " blocks, " << r.meshes << " meshes loaded";
        EXPECT_LE(r.allocations, 3 * r.meshes + BLOCKS_PER_PICTURE * int64_t(r.images))
            << "frame " << f << ": " << r.allocations << " blocks for " << r.meshes << " meshes and "
            << r.images << " pictures";
        quietFrames += r.allocations == 0;
    }
    EXPECT_GT(quietFrames, FRAMES - 100) << "most frames load nothing and allocate nothing";
    EXPECT_GT(images, 0u) << "the menus loaded their pictures in these frames";
    EXPECT_GT(meshes, 0) << "and their meshes";
    RecordProperty("pictures_loaded_in_frames", int(images));
    RecordProperty("meshes_loaded_in_frames", meshes);
    EXPECT_EQ(counting::mostOpenFiles, 1) << "files were opened, one at a time";
}

// A picture file of a few dozen bytes whose data chunk claims almost 2 GB: the PNG decoder would
// reserve what the chunk claims before reading it. The loader finds the chunk does not fit the file
// and refuses the picture without decoding it (a fuzzer finding).
TEST(ReliabilityResources, APictureWhoseChunkClaimsMoreThanTheFileIsRefusedWithoutReservingIt) {
    if (!QUILL_COUNT_ALLOCATIONS) GTEST_SKIP() << "a sanitizer's allocator is in use";
    const iofix::Bytes png = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, // signature
                              0,    0,    0,    13,   'I',  'H',  'D',  'R',  0,    0,    0, 2, 0,
                              0,    0,    2,    8,    6,    0,    0,    0,    0,    0,    0, 0, // 2 x 2 RGBA
                              0x7F, 0xFF, 0xFF, 0x00, 'I',  'D',  'A',  'T',  0x78, 0x01, 0, 0, 0,
                              0,    0,    0,    0,    0}; // 2 GB claimed
    iofix::TempDir dir;
    dir.Write("data/game/menu/claim.png", png);
    iofix::ResetReader();
    iofix::ChangeDir inside(dir.root());
    if (textureCount < 1) textureCount = 1; // the frame texture's slot
    const int32_t before = textureCount;
    counting::largest = 0;
    ++counting::active;
    const int32_t slot = LoadTexture("Data/Game/Menu/Claim.png", 3);
    --counting::active;
    EXPECT_EQ(slot, before - 1) << "refused as no usable picture";
    EXPECT_EQ(textureCount, before);
    EXPECT_EQ(cFileHandle, nullptr);
    EXPECT_LT(counting::largest, size_t(1) << 20) << "the decoder reserved what the chunk claimed";
}

} // namespace
