// The engine's log lines: formatted into a fixed buffer and handed to the platform's log.
#include "engine/io/log.h"

#include <stdarg.h>
#include <stdio.h>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

uint32_t engineLogFrame = 0;

namespace {

EngineLogSink logSink = nullptr;

void WriteToPlatform(const char *line) {
#if defined(__ANDROID__)
    __android_log_write(ANDROID_LOG_INFO, "pelta1", line);
#else
    fprintf(stderr, "%s\n", line);
#endif
}

} // namespace

void EngineLog(const char *format, ...) {
    char line[ENGINE_LOG_LINE_SIZE];
    int used = snprintf(line, sizeof line, "pelta1: frame %u: ", (unsigned)engineLogFrame);
    if (used < 0) return;
    // snprintf returns the length the prefix needs, so this check keeps the size subtraction below
    // from wrapping.
    if (used < (int)sizeof line) {
        va_list args;
        va_start(args, format);
        // Starts on the prefix's terminator: at frame 7 the prefix is 17 characters, leaving 495
        // bytes including the new terminator.
        vsnprintf(line + used, sizeof line - (size_t)used, format, args);
        va_end(args);
    }
    // The buffer is on this call's stack, so a sink must copy any text it keeps.
    if (logSink)
        logSink(line);
    else
        WriteToPlatform(line);
}

void SetEngineLogSink(EngineLogSink sink) {
    logSink = sink;
}
