// Script interpreter throughput: a typical object update for 1184 objects against the same update over
// tables in Lua 5.4 (the static library, as a game would link it) and in LuaJIT, with its JIT off (the
// interpreter alone) and on (the far mark), and a full object-processing pass with every entity active.
#include "bench/bench_luajit.h"
#include "bench/bench_report.h"
#include "engine/collision/collision.h"
#include "engine/render/soft/soft.h"
#include "engine/script/script.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// The script test assembler is plain code; the benchmark builds its bytecode with it.
#include "tests/support/script_asm.cpp"

namespace {

using namespace scriptasm;

// Read six fields, add and compare, switch on the state, write four fields back.
Block ObjectUpdate() {
    Block b;
    b.Op(OP_SET, {Var(VAR_TEMPVALUE0), Var(VAR_OBJECT_XPOS)});
    b.Op(OP_SET, {Var(VAR_TEMPVALUE1), Var(VAR_OBJECT_YPOS)});
    b.Op(OP_SET, {Var(VAR_TEMPVALUE2), Var(VAR_OBJECT_XVELOCITY)});
    b.Op(OP_SET, {Var(VAR_TEMPVALUE3), Var(VAR_OBJECT_YVELOCITY)});
    b.Op(OP_ADD, {Var(VAR_TEMPVALUE0), Var(VAR_TEMPVALUE2)});
    b.Op(OP_ADD, {Var(VAR_TEMPVALUE1), Var(VAR_TEMPVALUE3)});
    b.Op(OP_ADD, {Var(VAR_TEMPVALUE3), C(0x3800)});
    int32_t floor = b.If(OP_IFGREATER, Var(VAR_TEMPVALUE1), C(0x1000000));
    b.Op(OP_SET, {Var(VAR_TEMPVALUE1), C(0x1000000)});
    b.Op(OP_SET, {Var(VAR_TEMPVALUE3), C(0)});
    b.EndIf(floor);
    int32_t s = b.Switch(Var(VAR_OBJECT_STATE), 0, 2);
    b.Case(s, 0);
    b.Op(OP_INC, {Var(VAR_OBJECT_VALUE0)});
    int32_t up = b.If(OP_IFGREATER, Var(VAR_OBJECT_VALUE0), C(60));
    b.Op(OP_SET, {Var(VAR_OBJECT_STATE), C(1)});
    b.EndIf(up);
    b.Break(s);
    b.Case(s, 1);
    b.Op(OP_NEGATE, {Var(VAR_TEMPVALUE2)});
    b.Op(OP_SET, {Var(VAR_OBJECT_STATE), C(2)});
    b.Break(s);
    b.Case(s, 2);
    b.Op(OP_DEC, {Var(VAR_OBJECT_VALUE0)});
    int32_t down = b.If(OP_IFLOWER, Var(VAR_OBJECT_VALUE0), C(1));
    b.Op(OP_SET, {Var(VAR_OBJECT_STATE), C(0)});
    b.EndIf(down);
    b.Break(s);
    b.EndSwitch(s);
    b.Op(OP_SET, {Var(VAR_OBJECT_XPOS), Var(VAR_TEMPVALUE0)});
    b.Op(OP_SET, {Var(VAR_OBJECT_YPOS), Var(VAR_TEMPVALUE1)});
    b.Op(OP_SET, {Var(VAR_OBJECT_XVELOCITY), Var(VAR_TEMPVALUE2)});
    b.Op(OP_SET, {Var(VAR_OBJECT_YVELOCITY), Var(VAR_TEMPVALUE3)});
    b.End();
    return b;
}

const char *kLuaUpdate = R"(
local function update(o)
  local x, y, vx, vy = o.x, o.y, o.vx, o.vy
  x = x + vx
  y = y + vy
  vy = vy + 0x3800
  if y > 0x1000000 then
    y = 0x1000000
    vy = 0
  end
  local state = o.state
  if state == 0 then
    local v = o.value0 + 1
    o.value0 = v
    if v > 60 then o.state = 1 end
  elseif state == 1 then
    vx = -vx
    o.state = 2
  elseif state == 2 then
    local v = o.value0 - 1
    o.value0 = v
    if v < 1 then o.state = 0 end
  end
  o.x, o.y, o.vx, o.vy = x, y, vx, vy
end

objects = {}
for i = 1, 1184 do
  objects[i] = {x = i * 0x10000, y = 0, vx = 0x20000, vy = -0x40000, state = i % 3, value0 = i % 60}
end

function updateAll()
  local list = objects
  for i = 1, #list do update(list[i]) end
end
)";

void SetUpEntities() {
    for (int32_t i = 0; i < ENTITY_COUNT; ++i) {
        Entity &e = objectEntityList[i];
        ResetEntity(&e);
        e.type = 1;
        e.priority = PRIORITY_ALWAYS;
        e.xPos = i * 0x10000;
        e.xVel = 0x20000;
        e.yVel = -0x40000;
        e.state = i % 3;
        e.values[0] = i % 60;
    }
}

struct ScriptScene {
    ScriptScene() {
        SetScreenRenderSize(320, 320);
        ClearScriptData();
        Program p;
        p.types.push_back(TypeScripts{ObjectUpdate(), std::nullopt, std::nullopt});
        p.Load(1);
        SetUpEntities();
        OBJECT_BORDER_X1 = 128;
        OBJECT_BORDER_X2 = SCREEN_XSIZE + 128;
        OBJECT_BORDER_X3 = 32;
        OBJECT_BORDER_X4 = SCREEN_XSIZE + 32;
    }

    // One update of every entity, the way object processing runs a main event.
    void UpdateAll() {
        ObjectScript &s = objectScriptList[1];
        for (objectEntityPos = 0; objectEntityPos < ENTITY_COUNT; ++objectEntityPos)
            ProcessScript(s.mainScript, s.mainJumpTable, EVENT_MAIN);
    }
};

struct LuaScene {
    lua_State *L;
    LuaScene() {
        L = luaL_newstate();
        luaL_openlibs(L);
        if (luaL_dostring(L, kLuaUpdate) != LUA_OK) {
            std::fprintf(stderr, "bench_script: %s\n", lua_tostring(L, -1));
            std::abort();
        }
    }
    ~LuaScene() { lua_close(L); }
    void UpdateAll() {
        lua_getglobal(L, "updateAll");
        lua_call(L, 0, 0);
    }
};

ScriptScene &Scripts() {
    static ScriptScene scene;
    return scene;
}

LuaScene &Lua() {
    static LuaScene scene;
    return scene;
}

struct LuaJitScene {
    luajit::State *state = nullptr;
    explicit LuaJitScene(bool jit) {
        std::string error;
        state = luajit::Open(jit, kLuaUpdate, &error);
        if (!state) std::fprintf(stderr, "bench_script: no LuaJIT peer: %s\n", error.c_str());
    }
    ~LuaJitScene() { luajit::Close(state); }
    void UpdateAll() {
        if (state) luajit::Call(state, "updateAll");
    }
};

// Ours and the three peers alternating pass by pass, so that they share the machine's state; value
// and peers in ns per object update. Targets: at least 3 times static Lua 5.4's object updates per
// second and 1.5 times LuaJIT's interpreter; LuaJIT's JIT is shown as the far mark.
void BM_ScriptObjectUpdate(benchmark::State &state) {
    ScriptScene &s = Scripts();
    LuaScene &l = Lua();
    static LuaJitScene interpreter(false), jit(true);
    using Clock = benchreport::Clock;
    Clock::duration spent[4] = {};
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        s.UpdateAll();
        benchmark::ClobberMemory();
        Clock::time_point t1 = Clock::now();
        l.UpdateAll();
        benchmark::ClobberMemory();
        Clock::time_point t2 = Clock::now();
        interpreter.UpdateAll();
        benchmark::ClobberMemory();
        Clock::time_point t3 = Clock::now();
        jit.UpdateAll();
        benchmark::ClobberMemory();
        Clock::time_point t4 = Clock::now();
        spent[0] += t1 - t0;
        spent[1] += t2 - t1;
        spent[2] += t3 - t2;
        spent[3] += t4 - t3;
    }
    const double units = double(state.iterations()) * double(int(ENTITY_COUNT));
    auto ns = [&](int i) { return std::chrono::duration<double>(spent[i]).count() / units * 1e9; };
    benchreport::SetPair(state, ns(0), ns(1), true);
    if (interpreter.state) state.counters["luajit_interp"] = ns(2);
    if (jit.state) state.counters["luajit_jit"] = ns(3);
}
BENCHMARK(BM_ScriptObjectUpdate);

// The whole normal pass: activity, the same main event for all 1184 entities, draw lists and groups;
// value in us per pass.
void BM_ProcessObjects_1184Active(benchmark::State &state) {
    Scripts();
    SetUpEntities();
    benchreport::Clock::time_point start = benchreport::Clock::now();
    for (auto _ : state) {
        ProcessObjects();
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(benchreport::Clock::now() - start).count();
    benchreport::SetValue(state, seconds / double(state.iterations()) * 1e6);
}
BENCHMARK(BM_ProcessObjects_1184Active);

} // namespace
