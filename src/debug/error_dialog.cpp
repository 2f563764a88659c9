#include "debug/error_dialog.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "base/textconv.h"
#include "core/report.h"
#include "debug/editor_command.h"
#include "platform/input.h"
#include "resource/file_access.h"
#include "script/interp.h"
#include "sys/posix/text_editor.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

constexpr int kLicenceNotice = 100000;

// Opens the script source at its line: the source names are relative to the
// folder the game data lives in (the project folder after the compiler link).
void OpenInEditor(const std::string& sourceFile, int line) {
    std::vector<std::string> editor = PosixTextEditor();
    if (editor.empty()) {
        std::fprintf(stderr, "nvrt: no text editor found ($VISUAL, $EDITOR or a desktop default for text files)\n");
        return;
    }
    std::string relative = SjisToUtf8(sourceFile);
    for (char& c : relative)
        if (c == '\\') c = '/';
    const std::filesystem::path path =
        std::filesystem::absolute(std::filesystem::path(g_files.gameFolder) / relative).lexically_normal();
    std::vector<std::string> args(editor.begin() + 1, editor.end());
    for (std::string& a : EditorArguments(editor[0], path.string(), line)) args.push_back(std::move(a));
    g_sys.process.launch(editor[0], args, "");
}

// The dialog's text holds at most 2047 bytes; a longer report is cut at a
// character boundary.
std::string DialogText(const std::string& report) { return std::string(SjisTruncate(report, 2047)); }

}  // namespace

void ShowErrorDialog(int code, const std::string& report) {
    std::fprintf(stderr, "nvrt: error %d\n%s\n", code, SjisToUtf8(report).c_str());
    const std::string text = DialogText(report);
    ShowCursorRequest();
    const std::string_view caption = code == kLicenceNotice ? "License Information" : "NARVEL Debug Info.";
    const std::string sourceFile = g_report.lastFile;
    const int line = g_report.lastLine;
    // Outside debug mode there is only Exit. In debug mode Edit comes first
    // and is the default when the source is known; pressing it does nothing
    // otherwise.
    static constexpr SysChoice kDebugButtons[] = {{"編集(&E)", "edit"}, {"終了(&X)", "exit"}};
    static constexpr SysChoice kButtons[] = {{"終了(&X)", "exit"}};
    const bool debug = g_interp.debugMode != 0;
    const std::span<const SysChoice> buttons = debug ? std::span<const SysChoice>(kDebugButtons) : kButtons;
    const int exitIndex = debug ? 1 : 0;
    const bool canEdit = debug && !sourceFile.empty();
    int defaultIndex = canEdit ? 0 : exitIndex;
    // The box closes on any button, so after Edit it is shown again; Exit is
    // then the default, so that Enter (or a run out of scripted answers)
    // leaves it instead of opening the editor once more.
    while (g_sys.dialogs.choiceBox(text, caption, buttons, defaultIndex, exitIndex) != exitIndex) {
        if (canEdit) OpenInEditor(sourceFile, line);
        defaultIndex = exitIndex;
    }
}

}  // namespace nv
