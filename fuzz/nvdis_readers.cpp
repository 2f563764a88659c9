// Fuzzes the disassembler's readers of compiled files (script files,
// declarations, message tables, command tables) and its expression decoder
// and printer. The tool sources are compiled into this target, since fuzz
// targets link the engine library only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "../tools/nvasm/command_file.cpp"
#include "../tools/nvasm/command_table.cpp"
#include "../tools/nvasm/expr.cpp"
#include "../tools/nvasm/lexer.cpp"
#include "../tools/nvasm/messages.cpp"
#include "../tools/nvasm/settings.cpp"
#include "../tools/nvdis/expr_print.cpp"
#include "../tools/nvdis/readers.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> in(data, size);
    std::string error;
    auto typeOf = [](int n) { return static_cast<nv::ValueType>(1 + n % 3); };
    auto nameOf = [](int n) { return "$v" + std::to_string(n); };

    if (auto img = nv::ReadScriptImage(in, &error)) {
        for (const auto& instr : img->instructions) {
            for (const auto& a : instr.args) {
                bool ok;
                auto code = img->Code(a, &ok);
                if (!ok) continue;
                nv::Expr e;
                if (nv::DecodeExpr(code, typeOf, &e, &error)) nv::PrintExpr(e, nameOf);
            }
        }
    }
    // The same bytes as expression code, descrambled or not.
    nv::Expr e;
    if (nv::DecodeExpr(in, typeOf, &e, &error)) {
        std::string text = nv::PrintExpr(e, nameOf);
        if (text.empty()) __builtin_trap();
    }
    if (auto decls = nv::ReadDeclarationFile(in, &error)) {
        for (const auto& d : *decls)
            if (d.dims.size() > 8) __builtin_trap();
    }
    nv::ReadMessageFile(in, &error);
    nv::ReadCommandTableFile(in, &error);
    return 0;
}
