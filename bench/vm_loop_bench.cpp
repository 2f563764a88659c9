// The interpreter's inner loop against Lua 5.4: ten million turns of
// `i = i + 1` and a comparison. nvrt's loop is a LOOP block whose body is a
// LET and an IF with an empty body (four instructions a turn: LET, IF,
// IF_END, LOOP_END), run as one frame of the SYSTEM task. Script variables
// are global, so the Lua loop uses a global too (BM_LuaLoop); BM_LuaLoopLocal
// shows Lua with a register variable for scale.
#include <benchmark/benchmark.h>

#include "../fuzz/vm_fuzz_project.h"
#include "app/frame_driver.h"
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

std::vector<uint8_t> Token(char op, const std::vector<uint8_t>& operand = {}) {
    nv::ByteWriter w;
    w.u8(static_cast<uint8_t>(op));
    w.u16(static_cast<uint16_t>(operand.size()));
    w.bytes(operand);
    return w.out;
}
std::vector<uint8_t> Lit(int64_t v) {
    nv::ByteWriter w;
    w.i64(v);
    return Token('L', w.out);
}
std::vector<uint8_t> VarTok(char op, uint16_t n) { return Token(op, {'`', static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}); }
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    nv::ByteWriter w;
    for (auto& p : parts) w.bytes(p);
    return w.out;
}

struct Arg {
    uint8_t param;
    std::vector<uint8_t> code;
    int64_t fixed = -1;  // a jump target in the length field
};

std::vector<uint8_t> LoopScript() {
    const std::vector<std::pair<uint8_t, std::vector<Arg>>> code = {
        {39, {{0, VarTok('v', 1000)}, {1, Lit(0)}}},                                          // 0 i = 0
        {41, {{0, Lit(kTurns)}, {1, {}, 5}}},                                                 // 1 loop N {
        {39, {{0, VarTok('v', 1000)}, {1, Join({VarTok('H', 1000), Lit(1), Token('+')})}}},  // 2   i = i + 1
        {30, {{0, Join({VarTok('H', 1000), Lit(-1), Token('=')})}, {1, {}, 0}, {2, {}, 4}}},  // 3   if i == -1 {
        {34, {}},                                                                             // 4   }
        {44, {}},                                                                             // 5 }
        {12, {}},                                                                             // 6 END
    };
    nv::ByteWriter ins, args, data, lines;
    for (size_t i = 0; i < code.size(); ++i) {
        ins.u8(code[i].first);
        ins.u8(static_cast<uint8_t>(code[i].second.size()));
        ins.u16(0);
        for (const Arg& a : code[i].second) {
            args.u8(a.param);
            args.u8(0);
            args.u8(1);
            args.u8(0);
            if (a.fixed >= 0) {
                args.u32(static_cast<uint32_t>(a.fixed));
                args.u32(0);
            } else {
                args.u32(static_cast<uint32_t>(a.code.size()));
                args.u32(static_cast<uint32_t>(data.size()));
                data.bytes(a.code);
            }
        }
        lines.u32(static_cast<uint32_t>(i + 1));
    }
    nv::ByteWriter out;
    out.zeros(8);
    out.u32(static_cast<uint32_t>(code.size()));
    out.u32(static_cast<uint32_t>(ins.size()));
    out.u32(static_cast<uint32_t>(args.size()));
    out.u32(static_cast<uint32_t>(data.size()));
    out.u32(static_cast<uint32_t>(lines.size()));
    out.zeros(4);
    for (auto* area : {&ins, &args, &data, &lines}) out.bytes(area->out);
    return nvfuzz::Scramble(out.out);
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
