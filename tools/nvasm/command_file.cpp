#include "nvasm/command_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/bytes.h"
#include "base/textconv.h"
#include "script/command_table.h"

namespace nv {

const SysVarDef* SysVarTable::Find(std::string_view name) const {
    for (const auto& v : vars)
        if (v.name == name) return &v;
    return nullptr;
}

const SysVarDef* SysVarTable::FindNumber(int number) const {
    for (const auto& v : vars)
        if (v.number == number) return &v;
    return nullptr;
}

uint32_t SystemVariableElements(int number) {
    switch (number) {
        case 0: return 8;       // date and time fields
        case 1: return 5;       // clock, timers 1..4
        case 12: return 9;      // program name and 8 arguments
        case 14: return 4096;   // dropped files (the engine checks the count)
        case 95: return 256;    // one-byte texts
        case 112: return 1024;  // every key code
        case 244: case 245: case 246: case 247:
        case 378: case 379: case 380: case 381:
        case 511: case 512: case 513: case 514: return 16;  // joysticks
        case 248: case 382: case 515: return 512;            // 16 joysticks x 32 buttons
        default:
            if (number >= 50 && number <= 60) return 11;      // positions 1..10
            return 0;
    }
}

SysVarTable MakeSysVarTable(const std::vector<SysVarRow>& rows) {
    SysVarTable t;
    for (const auto& s : rows) {
        SysVarDef d;
        d.number = s.number;
        d.name = s.name;
        d.type = s.type == SysVarType::Int ? ValueType::Int : s.type == SysVarType::Real ? ValueType::Real : ValueType::Text;
        if (uint32_t n = SystemVariableElements(s.number)) d.dims.push_back(n);
        t.vars.push_back(std::move(d));
    }
    std::sort(t.vars.begin(), t.vars.end(), [](const SysVarDef& a, const SysVarDef& b) { return a.number < b.number; });
    return t;
}

int FindParam(const CommandDef& cmd, std::string_view name) {
    for (size_t k = 0; k < cmd.params.size(); ++k)
        if (cmd.params[k].name == name) return static_cast<int>(k);
    return -1;
}

const std::array<std::string_view, 37>& LibraryErrorTexts() {
    // Numbered like the C library's errno values on Linux, which is what the
    // file routines leave behind.
    static const std::array<std::string_view, 37> kTexts = {
        "エラーはありません。",                                  // 0
        "この操作は許可されていません。",                        // 1 EPERM
        "ファイルまたはフォルダが見つかりません。",              // 2 ENOENT
        "該当するプロセスがありません。",                        // 3 ESRCH
        "処理が中断されました。",                                // 4 EINTR
        "読み書き中にエラーが発生しました。",                    // 5 EIO
        "装置またはアドレスが見つかりません。",                  // 6 ENXIO
        "引数のリストが長すぎます。",                            // 7 E2BIG
        "実行できない形式のファイルです。",                      // 8 ENOEXEC
        "ファイルの指定が正しくありません。",                    // 9 EBADF
        "子プロセスがありません。",                              // 10 ECHILD
        "一時的に利用できません。もう一度お試しください。",      // 11 EAGAIN
        "メモリが足りません。",                                  // 12 ENOMEM
        "アクセスが拒否されました。",                            // 13 EACCES
        "アドレスが正しくありません。",                          // 14 EFAULT
        "ブロック型の装置が必要です。",                          // 15 ENOTBLK
        "ファイルまたは装置が使用中です。",                      // 16 EBUSY
        "ファイルが既に存在します。",                            // 17 EEXIST
        "別の装置へは移動できません。",                          // 18 EXDEV
        "装置が見つかりません。",                                // 19 ENODEV
        "フォルダではありません。",                              // 20 ENOTDIR
        "フォルダです。",                                        // 21 EISDIR
        "引数が正しくありません。",                              // 22 EINVAL
        "開いているファイルが多すぎます（システム全体）。",      // 23 ENFILE
        "開いているファイルが多すぎます。",                      // 24 EMFILE
        "この装置には使えない操作です。",                        // 25 ENOTTY
        "実行中のファイルは書き換えられません。",                // 26 ETXTBSY
        "ファイルが大きすぎます。",                              // 27 EFBIG
        "ディスクの空き容量が足りません。",                      // 28 ENOSPC
        "この位置には移動できません。",                          // 29 ESPIPE
        "読み込み専用の場所には書き込めません。",                // 30 EROFS
        "リンクが多すぎます。",                                  // 31 EMLINK
        "接続が切れています。",                                  // 32 EPIPE
        "数値が計算できる範囲を外れています。",                  // 33 EDOM
        "結果が大きすぎるか小さすぎます。",                      // 34 ERANGE
        "処理が行き詰まりました（デッドロック）。",              // 35 EDEADLK
        "ファイル名が長すぎます。",                              // 36 ENAMETOOLONG
    };
    return kTexts;
}

const std::array<uint8_t, 256>& StandardKeyTable() {
    // Entry i is the key code behind the named-key variables 115 + i (counter),
    // 249 + i (press count) and 383 + i (the code itself): first "any key" and
    // the mouse codes, then the keyboard's key list in its sampling order.
    // Unused entries hold 255, a code that is never down.
    static const std::array<uint8_t, 256> kTable = [] {
        std::array<uint8_t, 256> t{};
        t.fill(255);
        size_t n = 0;
        for (int code : {0, 1, 2, 4, 5, 6, 7}) t[n++] = static_cast<uint8_t>(code);
        auto range = [&](int lo, int hi) {
            for (int c = lo; c <= hi; ++c) t[n++] = static_cast<uint8_t>(c);
        };
        for (int code : {8, 9, 13, 16, 17, 18, 19, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 44, 45, 46, 47})
            t[n++] = static_cast<uint8_t>(code);
        range(48, 57);
        range(65, 90);
        range(96, 135);
        range(144, 145);
        range(160, 165);
        range(186, 192);
        range(219, 222);
        t[n++] = 226;
        return t;
    }();
    return kTable;
}

std::vector<uint8_t> WriteCommandTableFile(const CommandTableDef& table) {
    std::vector<compiled::CommandRecord> records(table.commands.size());
    for (size_t op = 0; op < table.commands.size(); ++op) {
        const auto& c = table.commands[op];
        if (!c) continue;  // an opcode without a command: empty name, no parameters
        records[op].name = Utf8ToSjis(c->name).value_or(c->name);
        for (const auto& p : c->params) {
            records[op].params.push_back({Utf8ToSjis(p.name).value_or(p.name), static_cast<uint8_t>(p.kind), p.range});
        }
    }
    std::array<std::string, 37> errors;
    for (size_t i = 0; i < errors.size(); ++i) {
        const std::string_view t = LibraryErrorTexts()[i];
        errors[i] = Utf8ToSjis(t).value_or(std::string(t));
    }
    return compiled::WriteCommandTableImage(records, errors, StandardKeyTable());
}

std::optional<CompiledCommandTable> ReadCommandTableFile(std::span<const uint8_t> image, std::string* error) {
    // The runtime's own parser reads the file; it fills the process-wide
    // table, which is put back as it was afterwards.
    CommandTable saved = std::move(g_commands);
    g_commands = CommandTable{};
    int rc = ParseCommandTable(std::vector<uint8_t>(image.begin(), image.end()));
    CommandTable parsed = std::move(g_commands);
    g_commands = std::move(saved);
    if (rc != 0) {
        *error = "the command table is malformed (cut short, or a count that runs past its end)";
        return std::nullopt;
    }
    CompiledCommandTable out;
    for (size_t op = 0; op < parsed.commands.size(); ++op) {
        const CommandInfo& info = parsed.commands[op];
        CommandDef c;
        c.opcode = static_cast<int>(op);
        c.name = SjisToUtf8(info.name);
        for (size_t k = 0; k < info.params.size(); ++k) {
            const CommandParam& p = info.params[k];
            if (p.kind > kParamRaw) {
                *error = "command " + std::to_string(op) + " parameter " + std::to_string(k) + " has kind " +
                         std::to_string(p.kind) + " (not 0..2)";
                return std::nullopt;
            }
            c.params.push_back(ParamDef{SjisToUtf8(p.name), static_cast<ParamKind>(p.kind), p.range});
        }
        // Records beyond the 100 opcodes are never used by the runtime.
        if (op < static_cast<size_t>(kCommandSlots) && !c.name.empty()) out.table.commands[op] = std::move(c);
    }
    for (std::string_view t : parsed.libraryErrors) out.libraryErrors.emplace_back(t);
    out.keyTable = parsed.keyTable;
    return out;
}

std::string FormatCommandsTsv(const CommandTableDef& table) {
    std::string out = "# opcode\tcommand\tparam\tname\tkind\trange\n";
    for (const auto& c : table.commands) {
        if (!c) continue;
        std::string op = std::to_string(c->opcode);
        if (c->params.empty()) {
            out += op + "\t" + c->name + "\t-\t-\t-\t-\n";
            continue;
        }
        for (size_t k = 0; k < c->params.size(); ++k) {
            const auto& p = c->params[k];
            out += op + "\t" + c->name + "\t" + std::to_string(k) + "\t" + p.name + "\t" + ParamKindName(p.kind) +
                   "\t" + std::to_string(p.range) + "\n";
        }
    }
    return out;
}

std::string StandardTablesDir(std::string_view override) {
    if (!override.empty()) return std::string(override);
    if (const char* env = std::getenv("NVRT_TOOLS_DIR"); env && *env) return env;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto dir = exe.parent_path().parent_path().parent_path() / "tools";
        if (std::filesystem::exists(dir / "commands.tsv", ec)) return dir.string();
    }
#if defined(NV_SOURCE_TOOLS_DIR)
    // A build folder outside the source tree: the tables of the sources it was built from.
    if (std::filesystem::exists(std::filesystem::path(NV_SOURCE_TOOLS_DIR) / "commands.tsv", ec)) return NV_SOURCE_TOOLS_DIR;
#endif
    return "tools";
}

std::optional<std::string> ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

}  // namespace nv
