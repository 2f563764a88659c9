#include "debug/editor_command.h"

#include <array>

#include "base/command_line.h"
#include "base/text_util.h"

namespace nv {

namespace {

// A command line form: printf-like, with %c the quote character, %s the
// source path and %d the line, taken in the order `fields` gives (q, F, L).
struct EditorForm {
    std::array<const char*, 9> names;  // program file names; unused slots null
    const char* format;
    const char* fields;
};

constexpr EditorForm kEditorForms[] = {
    {{"apsaly.exe"}, " /j%d %s", "LF"},
    {{"EmEditor.exe"}, " %c%s%c /l %d", "qFqL"},
    {{"Ginnie.exe", "GinnieFE.exe", "Jcref.exe"}, " %c%s%c /r%d", "qFqL"},
    {{"JmEdit2.exe"}, " %c%s%c/%d", "qFqL"},
    {{"K2Editor.exe"}, " %s /j%d", "FL"},
    {{"MIW.exe"}, " %c%s+%d%c", "qFLq"},
    {{"oseditor2.exe"}, " /j%d %s", "LF"},
    {{"otbedit.exe"}, " %s /r%d", "FL"},
    {{"QXW32.exe"}, " -J%d %c%s%c", "LqFq"},
    {{"tepa.exe"}, " /j%d %c%s%c", "LqFq"},
    {{"TeraPad.exe"}, " /jl=%d %s", "LF"},
    {{"whinny.exe"}, " %c%s/%d%c", "qFLq"},
    {{"WZEDITOR.exe"}, " %s /j%d", "FL"},
    {{"sakura.exe"}, " %c%s%c -Y=%d", "qFqL"},
    {{"hidemaru.exe"}, " /j%d %c%s%c", "LqFq"},
    {{"code", "codium"}, " -g %s:%d", "FL"},
    {{"gedit", "gnome-text-editor", "geany", "vim", "nvim", "vi", "emacs", "nano", "micro"}, " +%d %s", "LF"},
    {{"kate", "kwrite"}, " -l %d %s", "LF"},
    {{"subl", "sublime_text"}, " %s:%d", "FL"},
};

constexpr EditorForm kAnyOtherEditor = {{}, " %s", "F"};

const EditorForm& FormFor(std::string_view program) {
    const std::string_view name = ProgramFileName(program);
    for (const EditorForm& form : kEditorForms)
        for (const char* n : form.names)
            if (n && EqualsNoCase(name, n)) return form;
    return kAnyOtherEditor;
}

std::string Fill(const EditorForm& form, std::string_view path, int line) {
    std::string out;
    const char* field = form.fields;
    for (const char* p = form.format; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;  // the conversion letter: the fields say what goes there
        switch (*field++) {
            case 'q': out += '"'; break;
            case 'F': out += path; break;
            case 'L': out += std::to_string(line); break;
            default: break;
        }
    }
    return out;
}

// Stands for the path while the line is split; a control byte no form holds.
constexpr char kPathMark = '\x01';

}  // namespace

std::string_view ProgramFileName(std::string_view program) {
    const size_t cut = program.rfind('/');
    return cut == std::string_view::npos ? program : program.substr(cut + 1);
}

std::string EditorCommandLine(std::string_view program, std::string_view path, int line) {
    return Fill(FormFor(program), path, line);
}

std::vector<std::string> EditorArguments(std::string_view program, std::string_view path, int line) {
    std::vector<std::string> args = SplitArguments(Fill(FormFor(program), std::string_view(&kPathMark, 1), line));
    for (std::string& a : args) {
        const size_t at = a.find(kPathMark);
        if (at != std::string::npos) a.replace(at, 1, path);
    }
    return args;
}

}  // namespace nv
