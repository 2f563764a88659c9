/*
 * Maps SDL scancodes, which name physical key positions whatever the layout, to the engine's
 * virtual-key codes. Contiguous runs (letters, digits 1-9, F1-F24, keypad 1-9) are computed by
 * offset, and the remaining keys go through one switch. Any key not listed maps to 0, which
 * callers take as no key.
 */
#include <SDL.h>

#include "sys/sdl/sdl_sys.h"
#include "sys/vkeys.h"

namespace nv {

// Letters give the uppercase ASCII code and digits their ASCII digit, e.g. SDL_SCANCODE_C gives
// 'A' + 2 = 'C'. Digit 0 and keypad 0 sit in the switch because SDL numbers them after 9, not
// before 1.
int SdlScancodeToVk(int sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kVkF1 + (sc - SDL_SCANCODE_F1);
    // SDL keeps F13-F24 apart from F1-F12, so they continue from kVkF1 + 12: F13 gives kVkF1 + 12
    // and F24 gives kVkF1 + 23.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return kVkF1 + 12 + (sc - SDL_SCANCODE_F13);
    // Keypad 1 gives kVkNumpad0 + 1, and keypad 9 gives kVkNumpad0 + 9.
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return kVkNumpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return kVkReturn;
    case SDL_SCANCODE_ESCAPE: return kVkEscape;
    case SDL_SCANCODE_BACKSPACE: return kVkBack;
    case SDL_SCANCODE_TAB: return kVkTab;
    case SDL_SCANCODE_SPACE: return kVkSpace;
    case SDL_SCANCODE_MINUS: return kVkOemMinus;
    // The '=' key carries the OEM plus code, the key it shares with '+'.
    case SDL_SCANCODE_EQUALS: return kVkOemPlus;
    case SDL_SCANCODE_LEFTBRACKET: return kVkOem4;
    case SDL_SCANCODE_RIGHTBRACKET: return kVkOem6;
    case SDL_SCANCODE_BACKSLASH: return kVkOem5;
    // The non-US hash key takes the backslash code, the same as SDL_SCANCODE_BACKSLASH.
    case SDL_SCANCODE_NONUSHASH: return kVkOem5;
    case SDL_SCANCODE_SEMICOLON: return kVkOem1;
    case SDL_SCANCODE_APOSTROPHE: return kVkOem7;
    case SDL_SCANCODE_GRAVE: return kVkOem3;
    case SDL_SCANCODE_COMMA: return kVkOemComma;
    case SDL_SCANCODE_PERIOD: return kVkOemPeriod;
    case SDL_SCANCODE_SLASH: return kVkOem2;
    case SDL_SCANCODE_CAPSLOCK: return kVkCapital;
    case SDL_SCANCODE_PRINTSCREEN: return kVkSnapshot;
    case SDL_SCANCODE_SCROLLLOCK: return kVkScroll;
    case SDL_SCANCODE_PAUSE: return kVkPause;
    case SDL_SCANCODE_INSERT: return kVkInsert;
    case SDL_SCANCODE_HOME: return kVkHome;
    case SDL_SCANCODE_PAGEUP: return kVkPrior;
    case SDL_SCANCODE_DELETE: return kVkDelete;
    case SDL_SCANCODE_END: return kVkEnd;
    case SDL_SCANCODE_PAGEDOWN: return kVkNext;
    case SDL_SCANCODE_RIGHT: return kVkRight;
    case SDL_SCANCODE_LEFT: return kVkLeft;
    case SDL_SCANCODE_DOWN: return kVkDown;
    case SDL_SCANCODE_UP: return kVkUp;
    case SDL_SCANCODE_NUMLOCKCLEAR: return kVkNumLock;
    case SDL_SCANCODE_KP_DIVIDE: return kVkDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
    case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
    case SDL_SCANCODE_KP_PLUS: return kVkAdd;
    // Keypad Enter is not told apart from the main Return key.
    case SDL_SCANCODE_KP_ENTER: return kVkReturn;
    case SDL_SCANCODE_KP_0: return kVkNumpad0;
    case SDL_SCANCODE_KP_PERIOD: return kVkDecimal;
    case SDL_SCANCODE_NONUSBACKSLASH: return kVkOem102;
    case SDL_SCANCODE_INTERNATIONAL1: return kVkOem102;   // Japanese "ro"
    case SDL_SCANCODE_INTERNATIONAL3: return kVkOem5;     // Japanese yen
    case SDL_SCANCODE_INTERNATIONAL4: return kVkConvert;
    case SDL_SCANCODE_INTERNATIONAL5: return kVkNonConvert;
    case SDL_SCANCODE_APPLICATION: return kVkApps;
    // Modifiers map to their sided codes; EventVk and SdlKeyboard derive the generic Shift,
    // Control and Menu codes from these.
    case SDL_SCANCODE_LCTRL: return kVkLControl;
    case SDL_SCANCODE_LSHIFT: return kVkLShift;
    case SDL_SCANCODE_LALT: return kVkLMenu;
    case SDL_SCANCODE_LGUI: return kVkLWin;
    case SDL_SCANCODE_RCTRL: return kVkRControl;
    case SDL_SCANCODE_RSHIFT: return kVkRShift;
    case SDL_SCANCODE_RALT: return kVkRMenu;
    case SDL_SCANCODE_RGUI: return kVkRWin;
    // Unmapped keys give 0; key events with this code are dropped and the keyboard snapshot skips
    // them.
    default: return 0;
    }
}

}  // namespace nv
