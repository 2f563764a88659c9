// Virtual-key codes: the key numbers scripts see (the Windows values, kept as
// they are so that compiled projects read the same keys on every platform).
// Backends map their own key identifiers onto these.
#pragma once

#include <string_view>

namespace nv {

enum Vk : int {
    kVkLButton = 0x01, kVkRButton = 0x02, kVkCancel = 0x03, kVkMButton = 0x04,
    kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D,
    kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkPause = 0x13, kVkCapital = 0x14,
    kVkKana = 0x15, kVkConvert = 0x1C, kVkNonConvert = 0x1D,
    kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23,
    kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
    kVkSelect = 0x29, kVkPrint = 0x2A, kVkExecute = 0x2B,
    kVkSnapshot = 0x2C, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkHelp = 0x2F,
    kVk0 = 0x30, kVkA = 0x41, kVkLWin = 0x5B, kVkRWin = 0x5C, kVkApps = 0x5D,
    kVkNumpad0 = 0x60, kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSeparator = 0x6C,
    kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F,
    kVkF1 = 0x70, kVkF24 = 0x87, kVkNumLock = 0x90, kVkScroll = 0x91,
    kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3,
    kVkLMenu = 0xA4, kVkRMenu = 0xA5,
    kVkOem1 = 0xBA, kVkOemPlus = 0xBB, kVkOemComma = 0xBC, kVkOemMinus = 0xBD,
    kVkOemPeriod = 0xBE, kVkOem2 = 0xBF, kVkOem3 = 0xC0, kVkOem4 = 0xDB,
    kVkOem5 = 0xDC, kVkOem6 = 0xDD, kVkOem7 = 0xDE, kVkOem102 = 0xE2,
};

// A key by name ("RETURN", "ENTER", "ESC", "A", "F5", "NUMPAD3", "LBUTTON",
// case-insensitive) or by number ("13", "0x0D"). -1 when unknown or outside
// 1..255.
int VkFromName(std::string_view name);

}  // namespace nv
