// What a game's maker sees of a running script: the source line of a code position (from the line
// maps), the report of a script that had to stop, the instruction budget's setting, and the native
// function scripts print with.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/io/io.h"
#include "engine/io/log.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script_internal.h"

namespace {

const char *EventName(uint8_t event) {
    switch (event) {
        case EVENT_MAIN: return "main";
        case EVENT_DRAW: return "draw";
        default: return "start-up";
    }
}

const char *RunningTypeName() {
    const Entity *e = ScriptEntity(objectEntityPos);
    return e ? typeNames[e->type] : "";
}

// Appends printf-style text to a line of `size` bytes at *length, cut at its end.
__attribute__((format(printf, 4, 5))) void Append(char *line, int32_t size, int32_t *length,
                                                  const char *format, ...) {
    if (*length >= size - 1) return;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line + *length, (size_t)(size - *length), format, args);
    va_end(args);
    if (n > 0) *length = *length + n < size - 1 ? *length + n : size - 1;
}

// The line Print is building; a call with the "goes on" flag leaves it open for the next one.
char printLine[ENGINE_LOG_LINE_SIZE];
int32_t printLength = 0;

enum {
    PRINT_VALUE_COUNT = 0x03, // the number of values shown
    PRINT_TEXT = 0x10,        // operand 2 is a text (in scriptText); the values follow it
    PRINT_GOES_ON = 0x20      // more calls follow, joined to this one with a space
};

} // namespace

int32_t scriptEventBudget = SCRIPT_EVENT_BUDGET_DEFAULT;

void ReadScriptBudgetSetting() {
    const char *text = getenv("QUILL_SCRIPT_BUDGET");
    if (!text || !*text) return;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    if (*end != 0 || value < 0 || value > 0x7FFFFFFF) return;
    scriptEventBudget = (int32_t)value;
}

bool FindScriptLine(int32_t position, const char **path, int32_t *line) {
    // The last entry at or before the position.
    int32_t low = 0, high = lineMapEntryCount;
    while (low < high) {
        int32_t mid = low + (high - low) / 2;
        if (lineMapEntries[mid].codePos <= position)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == 0) return false;
    const LineMapEntry &entry = lineMapEntries[low - 1];
    if (entry.file >= lineMapFileCount) return false;
    *path = lineMapFiles[entry.file];
    *line = entry.line;
    return true;
}

void ReportScriptStop(int32_t position, uint8_t event, const char *reason) {
    if (gameMode == ENGINE_SCRIPTERROR) return; // the first stop is the one the screen shows
    char what[64];
    snprintf(what, sizeof(what), "%s %s event", RunningTypeName(), EventName(event));
    const char *path;
    int32_t line;
    char where[LINEMAP_PATH_SIZE + 16];
    where[0] = 0;
    if (FindScriptLine(position, &path, &line)) {
        snprintf(where, sizeof(where), "%s:%d", path, line);
        EngineLog("%s: %s: %s", where, what, reason);
    } else {
        EngineLog("%s: %s", what, reason);
    }
    // The screen shows 8-pixel characters across the frame: a long source path keeps its end.
    const int32_t columns = SCREEN_XSIZE / 8 - 2;
    const char *shownWhere = where;
    int32_t whereLength = StringLength(where);
    if (columns > 0 && whereLength > columns) shownWhere = where + (whereLength - columns);
    const char *rows[] = {"SCRIPT STOPPED", " ", what, reason, where[0] ? shownWhere : " "};
    SetErrorMessage(rows, 5);
}

// Operands (params[0] is operand 1 of CallNativeStore4): the description, then either three values,
// or a text and two values. Bits 0-1 of the description give how many values are shown, bit 4 says
// the text comes first, bit 5 that the line goes on. Values print as signed decimals after the text,
// separated by spaces; the line that ends is logged as "<type name of the running object>: <line>".
// No operand changes.
void ScriptPrint(int32_t *params) {
    const int32_t desc = params[0];
    const bool text = (desc & PRINT_TEXT) != 0;
    int32_t count = desc & PRINT_VALUE_COUNT;
    if (text && count > 2) count = 2;
    const int32_t *values = text ? &params[2] : &params[1];
    const int32_t size = (int32_t)sizeof(printLine);
    // A part joins the line's earlier parts with a space.
    auto separate = [&]() {
        if (printLength > 0) Append(printLine, size, &printLength, " ");
    };
    if (text && scriptText[0]) {
        separate();
        Append(printLine, size, &printLength, "%s", scriptText);
    }
    for (int32_t i = 0; i < count; ++i) {
        separate();
        Append(printLine, size, &printLength, "%d", values[i]);
    }
    if (desc & PRINT_GOES_ON) return;
    EngineLog("%s: %s", RunningTypeName(), printLine);
    printLength = 0;
    printLine[0] = 0;
}
