// LuaJIT as a benchmark peer, loaded at run time: it exports the same C names as the Lua 5.4 linked
// into the benchmark, so it is opened privately (dlopen with its own symbol binding) and reached
// through function pointers. Without the library the peer is simply missing.
#pragma once

#include <string>

namespace luajit {

struct State;

// A new LuaJIT state with the standard libraries that has run `chunk`; with jit false, the JIT
// compiler is switched off first (the plain interpreter). Null when LuaJIT is missing or the chunk
// failed; *error says why.
State *Open(bool jit, const char *chunk, std::string *error);
// Calls the global function `name` with no arguments and no results.
void Call(State *state, const char *name);
void Close(State *state);

} // namespace luajit
