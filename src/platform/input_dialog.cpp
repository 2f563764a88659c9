/*
 * Keeps the input dialog's state as events arrive. OpenInputDialog resets everything and places
 * the dialog. InputDialogEvent then routes each event to key editing, committed-text insertion,
 * composition tracking or the OK button's press and release. Every caret move walks Shift-JIS
 * characters with SjisCharLen, so both carets stay at character starts. Edits set changed so the
 * host draws again, and done ends the modal loop; accepted is set only by Enter or a full click on
 * OK.
 */
#include "platform/input_dialog.h"

#include <algorithm>

#include "base/sjis.h"
#include "sys/vkeys.h"

namespace nv {

namespace {

bool Inside(const SysRect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// The start of the character before byte offset `at` (Shift-JIS can only be
// walked forwards).
size_t PreviousCharStart(std::string_view text, size_t at) {
    // Walks from the start, remembering each character start below `at`. With two 2-byte
    // characters and at = 4 it visits 0 and 2 and returns 2; with at = 0 it returns 0.
    size_t i = 0, last = 0;
    while (i < at) {
        last = i;
        i += SjisCharLen(text, i);
    }
    return last;
}

// Inserts typed characters at the caret, one at a time; the first that does
// not fit whole ends the insertion (what follows it is refused too).
void Insert(InputDialogState& s, std::string_view typed) {
    for (size_t i = 0; i < typed.size();) {
        const size_t len = SjisCharLen(typed, i);
        const auto c = static_cast<uint8_t>(typed[i]);
        if (len == 1 && (c < 0x20 || c == 0x7F)) {  // control codes are keys, not text
            ++i;
            continue;
        }
        // The limit counts bytes. With maxLen 10 and 9 bytes held, a 2-byte character fails (11 >
        // 10) and the loop stops, so a 1-byte character typed after it is dropped too.
        if (s.maxLen > 0 && s.text.size() + len > s.maxLen) break;
        s.text.insert(s.caret, typed.substr(i, len));
        s.caret += len;
        i += len;
    }
}

void Accept(InputDialogState& s) {
    s.done = true;
    s.accepted = true;
}

void Key(InputDialogState& s, int key) {
    // An open composition owns the editing keys.
    if (!s.composition.empty()) return;
    switch (key) {
    case kVkReturn: Accept(s); return;
    case kVkBack:
        if (s.caret == 0) return;
        {
            // Backspace removes the whole character before the caret, one or two bytes, as found
            // by PreviousCharStart.
            const size_t start = PreviousCharStart(s.text, s.caret);
            s.text.erase(start, s.caret - start);
            s.caret = start;
        }
        break;
    case kVkDelete:
        if (s.caret >= s.text.size()) return;
        s.text.erase(s.caret, SjisCharLen(s.text, s.caret));
        break;
    case kVkLeft:
        if (s.caret == 0) return;
        s.caret = PreviousCharStart(s.text, s.caret);
        break;
    case kVkRight:
        if (s.caret >= s.text.size()) return;
        s.caret += SjisCharLen(s.text, s.caret);
        break;
    case kVkHome: s.caret = 0; break;
    case kVkEnd: s.caret = s.text.size(); break;
    default: return;  // Escape too: only OK closes the dialog
    }
    // Reached only by the editing keys, including Home and End when the caret is already there;
    // Enter returns before it.
    s.changed = true;
}

}  // namespace

void OpenInputDialog(InputDialogState& s, std::string_view caption, std::string_view message,
                     std::string_view text, int maxLen, int clientW, int clientH) {
    // Assigning a fresh state clears done, accepted, okPressed and any composition left from an
    // earlier use, and sets changed so the first frame is drawn.
    s = InputDialogState{};
    s.caption = caption;
    s.message = message;
    s.text = text;
    s.caret = s.text.size();
    s.maxLen = maxLen > 0 ? static_cast<size_t>(maxLen) : 0;
    // Centred, then clamped at 0: a 640-wide client gives x = (640 - 312) / 2 = 164, and a client
    // narrower than 312 gives 0.
    s.x = std::max((clientW - kInputDialogW) / 2, 0);
    s.y = std::max((clientH - kInputDialogH) / 2, 0);
}

void InputDialogEvent(InputDialogState& s, const SysEvent& ev) {
    // Once done is set, later events are ignored, so a release after Enter cannot change the
    // result.
    if (s.done) return;
    const SysRect ok{s.x + kInputDialogOk.x, s.y + kInputDialogOk.y, kInputDialogOk.w, kInputDialogOk.h};
    switch (ev.type) {
    case SysEventType::KeyDown: Key(s, ev.key); return;
    case SysEventType::TextInput:
        // A commit replaces the composition, so the composition is cleared before the committed
        // text goes in.
        s.composition.clear();
        s.compositionCaret = 0;
        Insert(s, ev.text);
        s.changed = true;
        return;
    case SysEventType::TextEditing:
        s.composition = ev.text;
        // The caret within the composition comes in ev.x. A negative value becomes 0 and a larger
        // one becomes the composition's length.
        s.compositionCaret = std::clamp<size_t>(static_cast<size_t>(std::max(ev.x, 0)), 0, s.composition.size());
        // Never inside a character.
        if (s.compositionCaret < s.composition.size())
            s.compositionCaret = PreviousCharStart(s.composition, s.compositionCaret + 1);
        s.changed = true;
        return;
    case SysEventType::MouseDown:
        if (ev.button == 1 && Inside(ok, ev.x, ev.y)) {
            s.okPressed = true;
            s.changed = true;
        }
        return;
    case SysEventType::MouseUp:
        // A release counts only after a press on OK. Releasing elsewhere unpresses the button
        // without accepting.
        if (ev.button != 1 || !s.okPressed) return;
        s.okPressed = false;
        s.changed = true;
        if (Inside(ok, ev.x, ev.y)) Accept(s);
        return;
    // Quit ends the dialog with accepted left false, which RunInputDialog reports as no answer.
    case SysEventType::Quit: s.done = true; return;
    default: return;
    }
}

}  // namespace nv
