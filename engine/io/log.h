// The engine's log: one line for each thing a game's maker or a player should hear of (a script that
// stops, a script's own print, a save that failed). Lines go to the platform's log (standard error on
// a desktop, the system log on Android), each with the number of the frame it happened in. The game
// never waits for it and it allocates nothing.
#pragma once

#include <stdint.h>

// ---- sizes ----
enum { ENGINE_LOG_LINE_SIZE = 512 }; // characters of one line, terminator included; longer lines are cut

// ---- globals ----

// Frames run since start-up; the per-frame entry advances it, log lines carry it.
extern uint32_t engineLogFrame;

// ---- procedures ----

// Writes one line ("pelta1: frame N: " then the formatted text). Never fails visibly: a line that
// cannot be written is dropped.
void EngineLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Tests take the lines instead of the platform's log; null gives them back to it.
typedef void (*EngineLogSink)(const char *line);
void SetEngineLogSink(EngineLogSink sink);
