// The LuaJIT peer of the script benchmark, through dlopen (see bench_luajit.h).
#include "bench/bench_luajit.h"

#include <dlfcn.h>

#include <luajit-2.1/lua.hpp>

namespace luajit {

namespace {

// Function pointers typed from the LuaJIT header by decltype, which evaluates nothing and so
// creates no link-time reference to those names.
struct Api {
    void *library = nullptr;
    decltype(&::luaL_newstate) newstate;
    decltype(&::luaL_openlibs) openlibs;
    decltype(&::luaL_loadstring) loadstring;
    decltype(&::lua_pcall) pcall;
    decltype(&::lua_call) call;
    decltype(&::lua_getfield) getfield;
    decltype(&::lua_tolstring) tolstring;
    decltype(&::lua_close) close;
};

template <typename F> bool Find(void *library, const char *name, F *out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
    return *out != nullptr;
}

const Api *Load(std::string *error) {
    static Api api;
    static bool tried = false;
    if (tried) return api.library ? &api : nullptr;
    tried = true;
    // RTLD_DEEPBIND makes the library resolve its own lua_ calls to itself before the program's
    // Lua 5.4; RTLD_LOCAL keeps its names from serving other lookups.
    void *library = dlopen("libluajit-5.1.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!library) {
        *error = dlerror();
        return nullptr;
    }
    if (!Find(library, "luaL_newstate", &api.newstate) || !Find(library, "luaL_openlibs", &api.openlibs) ||
        !Find(library, "luaL_loadstring", &api.loadstring) || !Find(library, "lua_pcall", &api.pcall) ||
        !Find(library, "lua_call", &api.call) || !Find(library, "lua_getfield", &api.getfield) ||
        !Find(library, "lua_tolstring", &api.tolstring) || !Find(library, "lua_close", &api.close)) {
        *error = "libluajit-5.1.so.2 lacks a function of the Lua C API";
        dlclose(library);
        return nullptr;
    }
    // Set last, once every pointer is found: a null library is how later calls know that the
    // single attempt failed.
    api.library = library;
    return &api;
}

// Loading or running a chunk leaves its error message on top of the stack, where index -1 reads
// it; tolstring gives null for an error value that is neither string nor number.
bool Run(const Api *api, lua_State *L, const char *chunk, std::string *error) {
    if (api->loadstring(L, chunk) == 0 && api->pcall(L, 0, 0, 0) == 0) return true;
    const char *message = api->tolstring(L, -1, nullptr);
    *error = message ? message : "LuaJIT failed";
    return false;
}

} // namespace

struct State {
    const Api *api;
    lua_State *L;
};

State *Open(bool jit, const char *chunk, std::string *error) {
    const Api *api = Load(error);
    if (!api) return nullptr;
    lua_State *L = api->newstate();
    if (!L) {
        *error = "LuaJIT could not make a state";
        return nullptr;
    }
    api->openlibs(L);
    // The JIT must be off before the chunk runs; with jit true the first Run is skipped.
    if ((!jit && !Run(api, L, "jit.off()", error)) || !Run(api, L, chunk, error)) {
        api->close(L);
        return nullptr;
    }
    return new State{api, L};
}

void Call(State *state, const char *name) {
    // In the Lua 5.1 API lua_getglobal is only a macro over this lookup, so there is no symbol to
    // load.
    state->api->getfield(state->L, LUA_GLOBALSINDEX, name);
    state->api->call(state->L, 0, 0);
}

// Accepts the null of a failed Open. The library stays loaded, as all states share one Api.
void Close(State *state) {
    if (!state) return;
    state->api->close(state->L);
    delete state;
}

} // namespace luajit
