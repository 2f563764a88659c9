// The interpreter against Lua 5.4, each written the way its own users write
// it. nvrt's programs are source text compiled by nvasm exactly as a game is
// built, and run as one frame of the SYSTEM task (start-up is not timed).
// Script variables are numbered slots, which is what a Lua local is, so the
// peers use locals: BM_VmLoop against BM_LuaLoopLocal, BM_VmMix against
// BM_LuaMix. BM_LuaLoop (a global, one table lookup per use) stays as a
// second figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_driver.h"
#include "app/nvrun.h"
#include "core/run_flags.h"
#include "nvasm/build.h"
#include "nvasm/project_files.h"
#include "resource/file_access.h"
#include "script/interp.h"
#include "script/task.h"
#include "script/variables.h"

#ifdef NV_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

constexpr int64_t kLoopTurns = 10000000;
constexpr int64_t kMixTurns = 1000000;

// One turn: LET, IF (false), IF_END, LOOP_END.
constexpr const char* kLoopSource =
    "global int $i = 0\n"
    "global int $j = 0\n"
    "SYSTEM_START:\n"
    "  loop 10000000 {\n"
    "    $i += 1\n"
    "    if $i == -1 {\n"
    "      $j = 1\n"
    "    }\n"
    "  }\n"
    "  END\n";

// One turn: integer arithmetic, an element of an integer array, a short text
// built and compared, and a subroutine called with a value.
constexpr const char* kMixSource =
    "global int $i = 0\n"
    "global int $k = 0\n"
    "global int $sum = 0\n"
    "global int $hits = 0\n"
    "global int $a[16] = 0\n"
    "global text $s = \"\"\n"
    "global text $t = \"x\"\n"
    "SYSTEM_START:\n"
    "  loop 1000000 {\n"
    "    $i += 1\n"
    "    $k = $i % 16\n"
    "    $a[$k] += $i\n"
    "    $s = \"ab\" + $t\n"
    "    if $s == \"abx\" {\n"
    "      $hits += 1\n"
    "    }\n"
    "    call add $k\n"
    "  }\n"
    "  END\n"
    "add:\n"
    "  $sum += @call_int[1]\n"
    "  return\n";

struct CompiledGame {
    nv::ProjectFiles files;
    std::vector<std::pair<uint16_t, std::string>> names;  // variable numbers
    std::string error;

    int64_t Number(const std::string& name) const {
        for (const auto& [n, s] : names)
            if (s == name) return n;
        return -1;
    }
};

CompiledGame Compile(const char* source) {
    CompiledGame g;
    auto tables = nv::LoadLanguageTables(nv::StandardTablesDir(), &g.error);
    if (!tables) return g;
    const std::vector<nv::SourceFile> sources = {{"main.nvs", source}};
    nv::CompileResult compiled;
    std::vector<nv::Diagnostic> diags;
    if (!nv::CompileSources(sources, tables->commands, tables->sysvars, &compiled, &diags)) {
        g.error = diags.empty() ? "compile failed" : diags[0].Format();
        return g;
    }
    g.files = nv::WriteProjectFiles(compiled, sources, tables->commands, nv::ProjectSettings{}, {});
    g.names = compiled.variableNames;
    return g;
}

// Starts the compiled game headless (not timed), runs its first frame (timed:
// the whole program runs in it) and checks the variables afterwards.
template <typename Check>
void RunGame(benchmark::State& state, const CompiledGame& game, int64_t turns, Check check) {
    if (!game.error.empty()) {
        state.SkipWithError(game.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        nv::g_fileSources.memoryFiles.clear();
        for (const auto& [name, bytes] : game.files) nv::g_fileSources.memoryFiles.push_back({name, bytes});
        nv::RunOptions options;
        options.gameDir = "/nonexistent/nvrt-bench";
        options.fixedClock = true;
        if (nv::StartHeadlessGame(options) != 0) {
            state.SkipWithError("start-up failed");
            return;
        }
        state.ResumeTiming();
        nv::RunFrame();
        state.PauseTiming();
        if (!nv::g_interp.ended || !check()) {
            state.SkipWithError("the program did not run to its end");
            return;
        }
        nv::DestroyTaskTree();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * turns);
}

void BM_VmLoop(benchmark::State& state) {
    static const CompiledGame game = Compile(kLoopSource);
    const int64_t i = game.Number("i");
    RunGame(state, game, kLoopTurns, [&] { return nv::GetInteger(i, 0) == kLoopTurns; });
}
BENCHMARK(BM_VmLoop)->Unit(benchmark::kMillisecond);

// The sum of i % 16 for i = 1..turns, which both mixes end with.
int64_t MixSum(int64_t turns) {
    int64_t sum = 0;
    for (int64_t i = 1; i <= turns; ++i) sum += i % 16;
    return sum;
}

void BM_VmMix(benchmark::State& state) {
    static const CompiledGame game = Compile(kMixSource);
    const int64_t sum = game.Number("sum"), hits = game.Number("hits");
    const int64_t want = MixSum(kMixTurns);
    RunGame(state, game, kMixTurns,
            [&] { return nv::GetInteger(sum, 0) == want && nv::GetInteger(hits, 0) == kMixTurns; });
}
BENCHMARK(BM_VmMix)->Unit(benchmark::kMillisecond);

#ifdef NV_HAVE_LUA
// Runs the chunk once per iteration; it must return `want`.
void RunLua(benchmark::State& state, const char* program, int64_t turns, int64_t want) {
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
        if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_tointeger(L, -1) != want) state.SkipWithError("lua program failed");
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * turns);
    lua_close(L);
}

void BM_LuaLoop(benchmark::State& state) {
    RunLua(state,
           "i = 0\n"
           "for n = 1, 10000000 do\n"
           "  i = i + 1\n"
           "  if i == -1 then j = 1 end\n"
           "end\n"
           "return i\n",
           kLoopTurns, kLoopTurns);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

void BM_LuaLoopLocal(benchmark::State& state) {
    RunLua(state,
           "local i, j = 0, 0\n"
           "for n = 1, 10000000 do\n"
           "  i = i + 1\n"
           "  if i == -1 then j = 1 end\n"
           "end\n"
           "return i\n",
           kLoopTurns, kLoopTurns);
}
BENCHMARK(BM_LuaLoopLocal)->Unit(benchmark::kMillisecond);

// The mix as a Lua programmer writes it: locals, a table with 1-based
// indices, a local function that updates an upvalue.
void BM_LuaMix(benchmark::State& state) {
    RunLua(state,
           "local a = {}\n"
           "for n = 1, 16 do a[n] = 0 end\n"
           "local i, k, sum, hits = 0, 0, 0, 0\n"
           "local s, t = '', 'x'\n"
           "local function add(v) sum = sum + v end\n"
           "for n = 1, 1000000 do\n"
           "  i = i + 1\n"
           "  k = i % 16\n"
           "  a[k + 1] = a[k + 1] + i\n"
           "  s = 'ab' .. t\n"
           "  if s == 'abx' then hits = hits + 1 end\n"
           "  add(k)\n"
           "end\n"
           "if hits ~= 1000000 then return -1 end\n"
           "return sum\n",
           kMixTurns, MixSum(kMixTurns));
}
BENCHMARK(BM_LuaMix)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
