// Opens libpelta1native.so, resolves its entries, and provides the two-function JNIEnv of native hosts.
#include "host/common/engine_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

// Opens the engine as a shared library and gives its JNI entries out as typed function pointers.
// LoadEngineLibrary fills the whole table or leaves it empty, and hosts pass HostJniEnv to the
// entries, whose string calls read a HostString in place and count themselves in one shared
// record. After unloading, pointers copied from the table must not be called.
std::string DefaultEngineLibraryPath() {
    char exe[PATH_MAX] = {};
    ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = ".";
    // readlink adds no terminator, so the text is cut by the returned length. If the link cannot
    // be read, the directory stays ".".
    if (length > 0) {
        std::string path(exe, size_t(length));
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) dir = path.substr(0, slash);
    }
    return dir + "/libpelta1native.so";
}

bool LoadEngineLibrary(const std::string &path, EngineLibrary *library, std::string *error) {
    *library = EngineLibrary();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = dlerror();
        return false;
    }
    std::string missing;
// The address is copied as bytes because dlsym returns an object pointer. Absent names are
// collected, so one error lists them together.
#define QUILL_ENTRY_RESOLVE(cls, name, ...)                                                                  \
    if (void *symbol = dlsym(handle, QUILL_ENTRY_SYMBOL(cls, name)))                                         \
        std::memcpy(&library->cls##_##name, &symbol, sizeof(symbol));                                        \
    else                                                                                                     \
        missing += std::string(missing.empty() ? "" : ", ") + QUILL_ENTRY_SYMBOL(cls, name);
    QUILL_ENTRIES(QUILL_ENTRY_RESOLVE)
#undef QUILL_ENTRY_RESOLVE
    if (!missing.empty()) {
        *error = path + ": missing entries " + missing;
        dlclose(handle);
        *library = EngineLibrary();
        return false;
    }
    library->handle = handle;
    return true;
}

void UnloadEngineLibrary(EngineLibrary *library) {
    if (library->handle) dlclose(library->handle);
    *library = EngineLibrary();
}

void *FindHostSymbol(const EngineLibrary &library, const char *name) {
    // On glibc a null handle would make dlsym search the whole process.
    if (!library.handle) return nullptr;
    return dlsym(library.handle, name);
}

static HostJniCounts jniCounts;

static const char *JNICALL HostGetStringUTFChars(JNIEnv *, jstring text, jboolean *isCopy) {
    if (isCopy) *isCopy = JNI_FALSE;
    if (!text) return nullptr;
    // A null string is not counted, as it hands out nothing to release.
    ++jniCounts.gets;
    // Undoes the cast in HostString::get(); the pointer is valid as long as that object lives
    // unchanged.
    return reinterpret_cast<const HostString *>(text)->utf();
}

static void JNICALL HostReleaseStringUTFChars(JNIEnv *, jstring, const char *) {
    ++jniCounts.releases;
}

// Every other function stays null: the entries call nothing else, and a call would fail loudly.
static JNINativeInterface_ MakeHostInterface() {
    JNINativeInterface_ functions;
    std::memset(&functions, 0, sizeof(functions));
    functions.GetStringUTFChars = HostGetStringUTFChars;
    functions.ReleaseStringUTFChars = HostReleaseStringUTFChars;
    return functions;
}

JNIEnv *HostJniEnv() {
    static const JNINativeInterface_ functions = MakeHostInterface();
    static JNIEnv env{&functions};
    return &env;
}

HostJniCounts HostJniCalls() {
    return jniCounts;
}
