// Expression evaluation: a 20-token arithmetic expression over literals and
// variables, in integer and real mode, and argument decoding of a
// three-argument instruction.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/report.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/sysvars.h"
#include "script/variables.h"

namespace {

using namespace nv;

// Builds a token stream. Each token is an op byte, an operand-length byte and a zero byte,
// followed by the operand bytes. `count` tracks how many tokens were appended, so BM_Evaluate can
// check that the expression really has 20.
struct Tokens {
    std::vector<uint8_t> b;
    int count = 0;
    // The operand length is stored in a single byte, so an operand must be shorter than 256 bytes.
    Tokens& Tok(char op, std::vector<uint8_t> operand = {}) {
        b.push_back(static_cast<uint8_t>(op));
        b.push_back(static_cast<uint8_t>(operand.size()));
        b.push_back(0);
        b.insert(b.end(), operand.begin(), operand.end());
        ++count;
        return *this;
    }
    // A 'B' token with a one-byte signed operand, so literals must lie in -128..127.
    Tokens& Lit(int8_t v) { return Tok('B', {static_cast<uint8_t>(v)}); }
    // An 'H' token whose three-byte operand is a backquote followed by the variable number, low
    // byte first. For example, 1000 (0x03E8) gives '`', 0xE8, 0x03.
    Tokens& Var(uint16_t v) { return Tok('H', {'`', static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
};

// ((A + 3) * 7 - B / 2) % 11 + C * 5 - 4 / 1 + 9, in postfix: 20 tokens.
Tokens Expression() {
    Tokens t;
    // The first line appends 11 tokens and the next line appends 9, giving the 20 that BM_Evaluate
    // checks.
    t.Var(1000).Lit(3).Tok('+').Lit(7).Tok('*').Var(1001).Lit(2).Tok('/').Tok('-').Lit(11).Tok('%');
    t.Var(1002).Lit(5).Tok('*').Tok('+').Lit(4).Lit(1).Tok('/').Tok('-').Lit(9);
    return t;
}

void Setup() {
    // 1100 variables, so indices 1000 to 1002 are in range. The first two are integers (12 and 40)
    // and the third is a real (2.5), so the expression mixes both kinds.
    AllocateVariables(1100);
    RegisterScriptSystemVariables();
    FillVariable(1000, kVarInteger, {}, 12, 0, "");
    FillVariable(1001, kVarInteger, {}, 40, 0, "");
    FillVariable(1002, kVarReal, {}, 0, 2.5, "");
}

void BM_Evaluate(benchmark::State& state) {
    Setup();
    Tokens t = Expression();
    // Google Benchmark runs no iterations once SkipWithError is called before the loop.
    if (t.count != 20) state.SkipWithError("expression is not 20 tokens");
    int64_t sum = 0;
    for (auto _ : state) {
        // Accumulating the result and passing it to DoNotOptimize keeps the evaluation from being
        // removed.
        sum += EvaluateInteger(1, t.b);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    // Any report raised during the iterations marks the whole run as an error rather than a
    // timing.
    if (g_report.reportCount) state.SkipWithError("evaluation reported an error");
}
BENCHMARK(BM_Evaluate);

void BM_EvaluateReal(benchmark::State& state) {
    Setup();
    Tokens t = Expression();
    double sum = 0;
    for (auto _ : state) {
        sum += EvaluateReal(2, t.b);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateReal);

void BM_EvaluateTextConcat(benchmark::State& state) {
    Setup();
    Tokens t;
    // Two quoted 'M' literals are joined with '+' around the 's' token applied to variable 1000.
    t.Tok('M', {'"', 'a', 'b', 'c', '"'}).Var(1000).Tok('s').Tok('+').Tok('M', {'"', 'x', '"'}).Tok('+');
    char out[kTextBufferSize];
    for (auto _ : state) benchmark::DoNotOptimize(EvaluateText(3, t.b, out));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateTextConcat);

// Installed as the param source during BM_DecodeArgs. It ignores both int arguments and answers
// every query with kind 0, range 11 and success.
bool AllNumeric(int, int, uint8_t* kind, uint8_t* range) {
    *kind = 0;
    *range = 11;
    return true;
}

void BM_DecodeArgs(benchmark::State& state) {
    Setup();
    Tokens a, b, c;
    a.Lit(10);
    b.Var(1000).Lit(2).Tok('*');
    c.Lit(100).Lit(5).Tok('+');
    std::vector<uint8_t> data, records;
    for (auto* t : {&a, &b, &c}) {
        // Each 12-byte record holds its own index in byte 0, then 0, 1, 0, then the stream size
        // (bytes 4-7) and its offset into `data` (bytes 8-11). Traced: `a` is 4 bytes at offset 0,
        // `b` is 13 bytes at offset 4, and `c` is 11 bytes at offset 17.
        uint8_t rec[12] = {static_cast<uint8_t>(records.size() / 12), 0, 1, 0};
        uint32_t size = static_cast<uint32_t>(t->b.size()), off = static_cast<uint32_t>(data.size());
        std::memcpy(rec + 4, &size, 4);
        std::memcpy(rec + 8, &off, 4);
        records.insert(records.end(), rec, rec + 12);
        data.insert(data.end(), t->b.begin(), t->b.end());
    }
    // The global param source is saved here and restored after the loop.
    ArgSources saved = g_argSources;
    g_argSources.param = &AllNumeric;
    InstructionArgs in{records.data(), 3, data};
    for (auto _ : state) benchmark::DoNotOptimize(DecodeArgsFrom(1, in, false));
    g_argSources = saved;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeArgs);

}  // namespace
