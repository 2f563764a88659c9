// Test helpers for the script VM: hand-assembled token code, instructions
// with argument records, a fake command table and a fixture that resets the
// VM's global records. Tokens are assembled here byte by byte, apart from the
// compiled-format library, so the evaluator meets exactly the forms a test
// names (a 'B' where a writer would choose 'L', any quote, broken lengths).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "core/report.h"
#include "core/run_flags.h"
#include "script/arguments.h"
#include "script/evaluator.h"
#include "script/sysvars.h"
#include "script/variables.h"

namespace nv::test {

// Token code: operator byte, u16 operand length, operand.
struct Code {
    std::vector<uint8_t> b;

    Code& Tok(char op, std::vector<uint8_t> operand = {}) {
        b.push_back(static_cast<uint8_t>(op));
        b.push_back(static_cast<uint8_t>(operand.size() & 0xFF));
        b.push_back(static_cast<uint8_t>(operand.size() >> 8));
        b.insert(b.end(), operand.begin(), operand.end());
        return *this;
    }
    template <typename T>
    static std::vector<uint8_t> Le(T v) {
        std::vector<uint8_t> o(sizeof v);
        std::memcpy(o.data(), &v, sizeof v);
        return o;
    }
    Code& B(int8_t v) { return Tok('B', Le(v)); }
    Code& W(int16_t v) { return Tok('W', Le(v)); }
    Code& I(int32_t v) { return Tok('I', Le(v)); }
    Code& L(int64_t v) { return Tok('L', Le(v)); }
    Code& F(double v) { return Tok('F', Le(v)); }
    // Literal: quote, the bytes as given (escapes included), quote.
    Code& M(std::string_view raw, char q = '"') {
        std::vector<uint8_t> o{static_cast<uint8_t>(q)};
        o.insert(o.end(), raw.begin(), raw.end());
        o.push_back(static_cast<uint8_t>(q));
        return Tok('M', o);
    }
    static std::vector<uint8_t> Var(uint16_t v) {
        return {static_cast<uint8_t>('`'), static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
    }
    Code& H(uint16_t v) { return Tok('H', Var(v)); }
    Code& V(uint16_t v) { return Tok('V', Var(v)); }
    Code& Close() { return Tok(')'); }
    Code& Ref(uint16_t v) { return Tok('v', Var(v)); }
    Code& Op(char op) { return Tok(op); }
    // Scalar or array element reference: V v, subscripts, ')'.
    Code& Elem(uint16_t v, std::initializer_list<int32_t> subs) {
        V(v);
        for (int32_t s : subs) I(s);
        return Close();
    }

    std::span<const uint8_t> span() const { return b; }
};

// One instruction: argument records over a shared data area.
struct Instr {
    std::vector<uint8_t> records;
    std::vector<uint8_t> data;
    uint32_t count = 0;

    Instr& Arg(uint8_t param, const Code& c, uint8_t type = 1, uint8_t op = 0) {
        uint32_t off = static_cast<uint32_t>(data.size());
        data.insert(data.end(), c.b.begin(), c.b.end());
        uint8_t rec[12] = {param, 0, type, op};
        StoreU32(rec + 4, static_cast<uint32_t>(c.b.size()));
        StoreU32(rec + 8, off);
        records.insert(records.end(), rec, rec + 12);
        ++count;
        return *this;
    }
    InstructionArgs View() const { return InstructionArgs{records.data(), count, data}; }
};

// The instruction a handler under test sees as "current", and a command table
// that names every command "CMD<op>" and parameter "P<k>".
struct TestVm {
    static inline const Instr* current = nullptr;
    static inline std::map<std::pair<int, int>, std::pair<uint8_t, uint8_t>> params;  // kind, range
    static inline std::string name;

    static InstructionArgs Current() { return current ? current->View() : InstructionArgs{}; }
    static bool Param(int op, int k, uint8_t* kind, uint8_t* range) {
        auto it = params.find({op, k});
        if (it == params.end()) return false;
        *kind = it->second.first;
        *range = it->second.second;
        return true;
    }
    static std::string_view CommandName(int op) {
        static std::string n;
        n = "CMD" + std::to_string(op);
        return n;
    }
    static std::string_view ParamName(int, int k) {
        static std::string n;
        n = "P" + std::to_string(k);
        return n;
    }
    static void Silent(int, const std::string&) {}
};

class VmTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetReports();
        g_report.present = &TestVm::Silent;
        g_report.locate = nullptr;
        g_run = {};
        AllocateVariables(1200);
        SetDeclarationImage({});
        ResetSystemVariables();
        RegisterScriptSystemVariables();
        SetEvaluatorVariant(EvalVariant::Runtime);
        g_evalOut = EvalOutputs{};
        TestVm::current = nullptr;
        TestVm::params.clear();
        g_argSources = ArgSources{};
        g_argSources.current = &TestVm::Current;
        g_argSources.param = &TestVm::Param;
        g_argSources.commandName = &TestVm::CommandName;
        g_argSources.paramName = &TestVm::ParamName;
    }
    void TearDown() override {
        ResetReports();
        g_report.present = nullptr;
        g_run = {};
        g_argSources = ArgSources{};
        TestVm::current = nullptr;
        ResetSystemVariables();
        AllocateVariables(0);
    }

    // The code of the last report (0 when nothing was reported).
    static int Reported() { return g_report.reportCount ? g_report.lastCode : 0; }
    static void ClearReports() {
        ResetReports();
        g_report.present = &TestVm::Silent;
        g_run = {};
    }

    static void DeclareInts(uint16_t v, std::vector<int64_t> dims, int64_t init = 0) {
        ASSERT_EQ(0, FillVariable(v, kVarInteger, dims, init, 0, ""));
    }
    static void DeclareReals(uint16_t v, std::vector<int64_t> dims, double init = 0) {
        ASSERT_EQ(0, FillVariable(v, kVarReal, dims, 0, init, ""));
    }
    static void DeclareTexts(uint16_t v, std::vector<int64_t> dims, std::string_view init = "") {
        ASSERT_EQ(0, FillVariable(v, kVarText, dims, 0, 0, init));
    }

    static std::string Text(int type, const Code& c) {
        char buf[kTextBufferSize];
        size_t n = EvaluateText(type, c.span(), buf);
        return std::string(buf, n);
    }
    // Runs a handler over one instruction.
    static int Run(int (*handler)(), const Instr& in) {
        TestVm::current = &in;
        int r = handler();
        TestVm::current = nullptr;
        return r;
    }
};

}  // namespace nv::test
