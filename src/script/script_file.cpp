#include "script/script_file.h"

#include <array>
#include <cstdio>

#include "base/bytes.h"
#include "base/formats.h"
#include "core/report.h"
#include "resource/file_access.h"
#include "script/evaluator.h"
#include "script/interp.h"
#include "script/labels.h"
#include "script/opcodes.h"
#include "script/project_tables.h"
#include "script/task.h"
#include "script/variables.h"

namespace nv {

namespace {

std::string ScriptFileName(unsigned f) {
    char name[32];
    std::snprintf(name, sizeof name, "nvbin\\nvt%05u.nbn", f);
    return name;
}

// Reached by running off the end of a file (or a jump to index I): the
// script has nowhere to go. Stops the script system and keeps the task at the
// end so that nothing past the tables is ever dispatched.
int EndOfScriptHandler() {
    ScriptTask* task = g_interp.task;
    const ScriptFile* file = task->file;
    task->index = static_cast<int32_t>(file->count);
    return ScriptError(Msg::BadInstructionIndex, Then::Stop,
                       {ScriptSourceName(file->index), g_interp.index, file->count});
}

void Descramble(std::span<uint8_t> area, const std::array<uint8_t, 4>& key) {
    for (size_t j = 0; j < area.size(); ++j) area[j] ^= key[j & 3];
}

// The constant text of an expression, or false when it refers to a variable
// (or cannot be evaluated). Runs in the load-time variant.
bool ConstantText(const ScriptFile& file, const uint8_t* record, std::string& out) {
    const uint32_t size = LoadU32(record + 4);
    const uint32_t offset = LoadU32(record + 8);
    if (offset > file.data.size() || size > file.data.size() - offset) return false;
    static std::array<char, kTextBufferSize> buffer;
    g_evalOut.notConstant = 0;
    g_evalOut.failed = 0;
    const size_t n = EvaluateFixedText(file.data.subspan(offset, size), buffer);
    if (g_evalOut.notConstant || g_evalOut.failed) return false;
    out.assign(buffer.data(), n);
    return true;
}

// Resolves the constant label names of JUMP and CALL once (see the header of
// script_file.h); names built from variables stay for the run-time lookup.
void ResolveConstantLabels(ScriptFile& file) {
    SetEvaluatorVariant(EvalVariant::LoadTime);
    std::string name;
    for (uint32_t i = 0; i < file.count; ++i) {
        const uint8_t op = file.image[kScriptHeaderSize + 4 * i];
        const uint8_t n = file.code[i].argCount;
        uint8_t* rec = file.code[i].args;
        if (op == kOpJump && n > 0) {
            if (!ConstantText(file, rec, name)) continue;
            const int label = FindLabel(name);
            if (label >= 0 && static_cast<uint32_t>(label) < kResolvedLabelFlag)
                StoreU32(rec + 4, kResolvedLabelFlag + static_cast<uint32_t>(label));
        } else if (op == kOpCall) {
            for (uint8_t a = 0; a < n; ++a, rec += kArgRecordSize) {
                if (rec[0] != 0) continue;
                rec[2] = rec[3] = 0;  // 0: not resolved
                if (!ConstantText(file, rec, name)) continue;
                const int label = FindLabel(name);
                if (label > 0 && label <= 0xFFFF) {
                    rec[2] = static_cast<uint8_t>(label);
                    rec[3] = static_cast<uint8_t>(label >> 8);
                }
            }
        }
    }
    SetEvaluatorVariant(EvalVariant::Runtime);
}

// See ScriptInstruction::plainCall.
bool PlainCall(const ScriptInstruction& in) {
    if (in.argCount > kCallValueCount + 1) return false;  // a position given twice or more
    int labels = 0;
    for (int a = 0; a < in.argCount; ++a) {
        const uint8_t* rec = in.args + a * kArgRecordSize;
        if (!in.forms[a].inArea) return false;
        if (rec[0] == 0) {
            if ((rec[2] | rec[3]) == 0) return false;  // a label found at run time
            ++labels;
        } else if (rec[0] > kCallValueCount) {
            return false;
        }
    }
    return labels == 1;
}

// Reads every argument record's expression into its form, after the labels
// are resolved (a resolved JUMP label leaves a record whose code is never run).
// A record whose code leaves the data area gets an empty form; evaluating it
// reports through ArgumentCode first.
void BuildForms(ScriptFile& file, size_t records) {
    file.forms.resize(records);
    file.formTexts.reserve(file.data.size());
    for (size_t r = 0; r < records; ++r) {
        const uint8_t* record = file.argArea + r * kArgRecordSize;
        const uint32_t size = LoadU32(record + 4);
        const uint32_t offset = LoadU32(record + 8);
        if (offset > file.data.size() || size > file.data.size() - offset) continue;
        file.forms[r] = BuildExprForm(file.data.subspan(offset, size), file.formTexts);
        SetFormRecord(file.forms[r], record[2]);
    }
    for (ScriptInstruction& in : file.code) {
        in.forms = RecordForms(file, in.args);
        const uint8_t* rec = in.args;
        in.plainLet = in.opcode == kOpLet && in.argCount == 2 && rec[0] == 0 && rec[kArgRecordSize] == 1 &&
                      in.forms[0].shape == FormShape::Reference && in.forms[0].inArea && in.forms[1].inArea;
        in.elementLet = in.opcode == kOpLet && in.argCount == 2 && rec[0] == 0 && rec[kArgRecordSize] == 1 &&
                        in.forms[0].shape == FormShape::Value && in.forms[0].a.kind == OperandKind::Element &&
                        in.forms[0].a.var >= kFirstUserVariable && (in.forms[0].type | 2) == 3 &&
                        in.forms[0].inArea && in.forms[1].inArea;
        in.plainCall = in.opcode == kOpCall && PlainCall(in);
    }
}

}  // namespace

void ResetScriptFiles(size_t n) {
    g_scriptFiles.slots.clear();
    g_scriptFiles.slots.resize(n);
}

ScriptFile* LoadedScriptFile(int f) {
    if (f < 0 || static_cast<size_t>(f) >= g_scriptFiles.slots.size()) return nullptr;
    return g_scriptFiles.slots[f].get();
}

std::unique_ptr<ScriptFile> BuildScriptFile(uint16_t f, std::vector<uint8_t> image) {
    auto bad = [&]() -> std::unique_ptr<ScriptFile> {
        SystemError(Msg::FileUnreadable, Then::Stop, {ScriptFileName(f)});
        return nullptr;
    };
    ByteReader r(image);
    r.seek(8);
    const uint64_t count = r.u32();
    const uint64_t a1 = r.u32(), a2 = r.u32(), a3 = r.u32(), a4 = r.u32();
    if (r.failed || image.size() < kScriptHeaderSize) return bad();
    // Every area must lie inside the image and the per-instruction areas must
    // cover every instruction.
    if (kScriptHeaderSize + a1 + a2 + a3 + a4 > image.size()) return bad();
    if (a1 < 4 * count || a4 < 4 * count) return bad();

    auto file = std::make_unique<ScriptFile>();
    file->index = f;
    file->count = static_cast<uint32_t>(count);
    file->image = std::move(image);
    uint8_t* base = file->image.data();
    const size_t o1 = kScriptHeaderSize, o2 = o1 + a1, o3 = o2 + a2, o4 = o3 + a3;
    const auto key = ComputeScriptKey();
    Descramble({base + o1, a1}, key);
    Descramble({base + o2, a2}, key);
    Descramble({base + o3, a3}, key);
    Descramble({base + o4, a4}, key);
    file->data = {base + o3, a3};
    file->lines = {base + o4, a4};
    file->argArea = base + o2;

    file->code.resize(count);
    file->handlers[0].assign(count + 1, PauseAwareHandler);
    file->handlers[1].resize(count + 1);
    uint64_t cursor = 0;  // bytes of the argument area used so far
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t op = base[o1 + 4 * i];
        const uint8_t n = base[o1 + 4 * i + 1];
        if (cursor + kArgRecordSize * n > a2) return bad();
        file->code[i].args = base + o2 + cursor;
        file->code[i].opcode = op;
        cursor += kArgRecordSize * n;
        file->code[i].argCount = n;
        file->handlers[1][i] = op < kOpcodeSlots ? g_handlers[op] : DefaultHandler;
    }
    file->handlers[1][count] = EndOfScriptHandler;
    ResolveConstantLabels(*file);
    BuildForms(*file, cursor / kArgRecordSize);
    return file;
}

int LoadScriptFile(int f) {
    const unsigned index = static_cast<uint16_t>(f);
    if (index >= g_scriptFiles.slots.size()) {
        SystemError(Msg::FileMissing, Then::Stop, {ScriptFileName(index)});
        return 0;
    }
    if (g_scriptFiles.slots[index]) return 1;
    const std::string name = ScriptFileName(index);
    FileRef ref;
    const int rc = LoadProjectFile(ref, name, false, true);
    if (rc == kLoadNotFound) SystemError(Msg::FileMissing, Then::Stop, {name});
    if (rc != kLoadOk) return 0;
    auto file = BuildScriptFile(static_cast<uint16_t>(index), std::move(ref.data));
    if (!file) return 0;
    g_scriptFiles.slots[index] = std::move(file);
    if (ApplyDeclarations(static_cast<int>(index)) != 0) return 0;
    return 1;
}

uint32_t InstructionLine(const ScriptFile& file, int64_t i) {
    if (i < 0 || i >= file.count || static_cast<uint64_t>(i) * 4 + 4 > file.lines.size()) return 0;
    return LoadU32(file.lines.data() + 4 * i);
}

bool ArgumentCode(const ScriptFile& file, const uint8_t* record, std::span<const uint8_t>* code) {
    const uint32_t size = LoadU32(record + 4);
    const uint32_t offset = LoadU32(record + 8);
    if (offset > file.data.size() || size > file.data.size() - offset) {
        ScriptError(Msg::MalformedArguments, Then::Stop,
                    {ScriptSourceName(file.index), CurrentLine()});
        return false;
    }
    *code = file.data.subspan(offset, size);
    return true;
}

bool ReportBadJumpTarget(const ScriptFile& file, int64_t target) {
    ScriptError(Msg::BadInstructionIndex, Then::Stop,
                {ScriptSourceName(file.index), target, file.count});
    return false;
}

}  // namespace nv
