#include "platform/dialog_command.h"

#include <string>

#include "platform/input.h"
#include "platform/input_dialog_host.h"
#include "script/arguments.h"
#include "script/opcodes.h"
#include "script/variables.h"
#include "sys/sys_ops.h"

namespace nv {
namespace {

enum Param : int {
    kCaption = 0, kMessage = 1, kInitialText = 9, kInputResult = 10, kResult = 11, kOkCancel = 13, kYesNo = 14,
    kYesNoCancel = 15, kInputMode = 16, kMaxLength = 17, kDefaultButton = 18, kIcon = 19,
};

// The answer as the script sees it: OK or Yes 1, No (or Cancel of a
// two-button box) 2, Cancel of the three-button box 3.
int64_t AnswerNumber(SysAnswer answer, SysButtons buttons) {
    switch (answer) {
        case SysAnswer::Ok:
        case SysAnswer::Yes: return 1;
        case SysAnswer::No: return 2;
        case SysAnswer::Cancel: return buttons == SysButtons::YesNoCancel ? 3 : 2;
        case SysAnswer::None: break;
    }
    return 0;
}

int MessageBoxMode() {
    SysButtons buttons = SysButtons::Ok;  // the later flag wins: 15 over 14 over 13
    if (ArgGiven(kOkCancel)) buttons = SysButtons::OkCancel;
    if (ArgGiven(kYesNo)) buttons = SysButtons::YesNo;
    if (ArgGiven(kYesNoCancel)) buttons = SysButtons::YesNoCancel;
    const int64_t button = ArgInt(kDefaultButton, 1);
    const int defaultButton = button == 2 || button == 3 ? static_cast<int>(button) : 1;
    static constexpr SysIcon kIcons[] = {SysIcon::None, SysIcon::Information, SysIcon::Question,
                                         SysIcon::Exclamation, SysIcon::Stop};
    const int64_t icon = ArgInt(kIcon, 0);
    const SysIcon shown = icon >= 1 && icon <= 4 ? kIcons[icon] : SysIcon::None;
    const SysAnswer answer = g_sys.dialogs.messageBox(ArgText(kMessage), ArgText(kCaption), buttons, shown, defaultButton);
    if (!ArgGiven(kResult)) return 0;
    return SetInteger(ArgOf(kResult).varNumber, ArgOf(kResult).element, AnswerNumber(answer, buttons)) != 0 ? -1 : 0;
}

// Only OK closes the input dialog, so a shown dialog always answers 1. The
// system layer's own dialog (the headless answers) comes first; the desktop
// has none, and the engine draws its own there.
int InputMode() {
    constexpr size_t kTextLimit = 4095;
    std::string text(ArgText(kInitialText));
    const int64_t maxLength = ArgInt(kMaxLength, 0);
    const int limit = maxLength > 0 && maxLength < static_cast<int64_t>(kTextLimit) ? static_cast<int>(maxLength) : 0;
    if (!g_sys.dialogs.inputDialog(ArgText(kCaption), ArgText(kMessage), text, limit) &&
        !RunInputDialog(ArgText(kCaption), ArgText(kMessage), text, limit))
        return -1;
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    if (ArgGiven(kResult) && SetInteger(ArgOf(kResult).varNumber, ArgOf(kResult).element, 1) != 0) return -1;
    if (ArgGiven(kInputResult) && SetText(ArgOf(kInputResult).varNumber, ArgOf(kInputResult).element, text) != 0)
        return -1;
    return 0;
}

}  // namespace

int HandleDialog() {
    if (DecodeArgs(kOpDialog) != 0) return -1;
    // The player must be able to answer: a cursor the game hid comes back.
    ShowCursorRequest();
    return ArgGiven(kInputMode) ? InputMode() : MessageBoxMode();
}

}  // namespace nv
