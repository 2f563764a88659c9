// The interpreter's inner loop against Lua 5.4: ten million turns of
// `i = i + 1` and a comparison. nvrt's loop is a LOOP block whose body is a
// LET and an IF with an empty body (four instructions a turn: LET, IF,
// IF_END, LOOP_END), run as one frame of the SYSTEM task. Script variables
// are global, so the Lua loop uses a global too (BM_LuaLoop); BM_LuaLoopLocal
// shows Lua with a register variable for scale.
#include <benchmark/benchmark.h>

#include "../fuzz/vm_fuzz_project.h"
#include "app/frame_driver.h"
#include "compiled/expr_tokens.h"
#include "compiled/script_image.h"
#include "script/opcodes.h"
#include "app/nvrun.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "script/interp.h"
#include "script/variables.h"

#ifdef NV_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int64_t kTurns = 10000000;

using nv::compiled::ArgRecord;
using nv::compiled::ExprCode;
using nv::compiled::Int64Literal;
using nv::compiled::Token;
using nv::compiled::Variable;

ExprCode Join(std::initializer_list<ExprCode> parts) {
    ExprCode out;
    for (const ExprCode& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
ArgRecord Arg(uint8_t param, ExprCode code) { return ArgRecord{param, 1, 0, std::move(code)}; }
ArgRecord Target(uint8_t param, uint32_t instruction) {
    ArgRecord a{param, 1, 0, {}};
    a.fixed = true;
    a.value = instruction;
    return a;
}

std::vector<uint8_t> LoopScript() {
    const ExprCode i = Variable('v', 1000), iValue = Variable('H', 1000);
    const std::vector<nv::compiled::Instruction> code = {
        {nv::kOpLet, {Arg(0, i), Arg(1, Int64Literal(0))}, 1},                                              // 0 i = 0
        {nv::kOpLoop, {Arg(0, Int64Literal(kTurns)), Target(1, 5)}, 2},                                     // 1 loop N {
        {nv::kOpLet, {Arg(0, i), Arg(1, Join({iValue, Int64Literal(1), Token('+')}))}, 3},                  // 2   i = i + 1
        {nv::kOpIf, {Arg(0, Join({iValue, Int64Literal(-1), Token('=')})), Target(1, 0), Target(2, 4)}, 4},  // 3   if i == -1 {
        {nv::kOpIfEnd, {}, 5},                                                                               // 4   }
        {nv::kOpLoopEnd, {}, 6},                                                                             // 5 }
        {nv::kOpEnd, {}, 7},                                                                                 // 6 END
    };
    return nv::compiled::WriteScriptImage(code);
}

void BM_VmLoop(benchmark::State& state) {
    const std::vector<uint8_t> script = LoopScript();
    for (auto _ : state) {
        state.PauseTiming();
        nvfuzz::InstallFixedFiles();
        nvfuzz::AddMemoryFile("nvbin\\nvt00000.nbn", script);
        nv::RunOptions options;
        options.gameDir = "/nonexistent/nvrt-bench";
        options.fixedClock = true;
        if (nv::StartHeadlessGame(options) != 0) {
            state.SkipWithError("start-up failed");
            return;
        }
        nv::g_interp.debugMode = 0;
        state.ResumeTiming();
        nv::RunFrame();
        state.PauseTiming();
        if (!nv::g_interp.ended || nv::GetInteger(1000, 0) != kTurns) {
            state.SkipWithError("the loop did not run to its end");
            return;
        }
        nv::DestroyTaskTree();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTurns);
}
BENCHMARK(BM_VmLoop)->Unit(benchmark::kMillisecond);

#ifdef NV_HAVE_LUA
void RunLua(benchmark::State& state, const char* program) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, program) != LUA_OK) {
        state.SkipWithError("lua program does not compile");
        lua_close(L);
        return;
    }
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_tointeger(L, -1) != kTurns) state.SkipWithError("lua loop failed");
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * kTurns);
    lua_close(L);
}

void BM_LuaLoop(benchmark::State& state) {
    RunLua(state,
           "i = 0\n"
           "for n = 1, 10000000 do\n"
           "  i = i + 1\n"
           "  if i == -1 then end\n"
           "end\n"
           "return i\n");
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

void BM_LuaLoopLocal(benchmark::State& state) {
    RunLua(state,
           "local i = 0\n"
           "for n = 1, 10000000 do\n"
           "  i = i + 1\n"
           "  if i == -1 then end\n"
           "end\n"
           "return i\n");
}
BENCHMARK(BM_LuaLoopLocal)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
