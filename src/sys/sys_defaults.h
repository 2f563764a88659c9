// The defaults of the system layer's tables: what a member a backend left
// empty does (each is described beside its member in sys_ops.h), and
// CompleteSysOps, which fills them in. constexpr, so that the start value of
// g_sys is complete before any static initialiser runs.
#pragma once

#include "sys/posix/machine_facts.h"
#include "sys/posix/posix_sys.h"
#include "sys/sys_glyph.h"
#include "sys/sys_movie.h"
#include "sys/sys_ops.h"

namespace nv {

namespace sysdefault {

// Declared here so that CompleteSysOps, which is defined in this header, can take their addresses.
// The definitions are in sys_defaults.cpp.
bool NoAudio();
bool PumpMessages();
void SetEventHandler(SysEventHandler handler);
void PostQuit(int code);
void FrameHint(uint64_t frame);
bool MainWindowActive();
bool CreateWindow(int slot, const SysWindowDesc& desc);
// Shared by every member whose only argument is a slot: destroyWindow, raiseWindow,
// leaveFullscreen, clearWindow and detachInputMethod.
void SlotOnly(int slot);
void TextInput(int slot, bool on, const SysRect& caret);
SysWindowInfo WindowInfo(int slot);
void SetWindowTitle(int slot, std::string_view title);
void SetWindowStyle(int slot, uint32_t style);
void ShowWindow(int slot, SysShow how);
// Shared by moveWindow and setClientSize, which both take a slot and two ints.
void SlotXY(int slot, int x, int y);
void SetZOrder(int slot, SysZOrder z);
void FlashWindow(int slot, int count, int intervalMs);
void FrameExtents(uint32_t style, int* l, int* t, int* r, int* b);
bool SetWindowShape(int slot, const std::vector<SysRect>& runs);
bool EnterFullscreen(int slot, int monitor, const SysDisplayMode* mode);
void Blit(int slot, const uint8_t* pixels, int w, int h, int stride, const SysRect& dst);
bool ReadWindowPixels(int slot, std::vector<uint8_t>& out, int* w, int* h);
void DesktopSize(int* w, int* h);
int Monitors(SysMonitor* out, int max);
int DisplayModes(int monitor, SysDisplayMode* out, int max);
void AllowScreenSaver(bool allowed);
bool ShowPreview(uint64_t parent, const uint8_t* pixels, int w, int h, int stride);

void KeyboardState(uint8_t keys[256]);
// Fills close, closeAudio and resetKeyboard.
void Nothing();
bool CursorPos(int* x, int* y);
void SetCursorPos(int x, int y);
void ShowCursor(bool shown);
void SetCursorShape(SysCursor shape);
bool BeginWindowDrag(int slot, int x, int y);
int JoystickCount();
bool ReadJoystick(int index, SysJoystick* out);

SysAnswer MessageBox(std::string_view text, std::string_view caption, SysButtons buttons, SysIcon icon,
                     int defaultButton);
bool AskYesNo(std::string_view text, std::string_view title);
bool InputDialog(std::string_view caption, std::string_view message, std::string& text, int maxLen);
int ChoiceBox(std::string_view text, std::string_view caption, std::span<const SysChoice> buttons,
              int defaultIndex, int escape);

bool SetMenuBar(int slot, const SysMenu* menu);
uint32_t PopupMenu(const SysMenu& menu, int x, int y);
bool SetTrayIcon(const SysTrayIcon* icon);
bool ScriptedMenuChoice(uint64_t frame, uint32_t* id);
bool SetPictureCursor(const uint8_t* pixels, int w, int h, int hotX, int hotY);

bool SetClipboardText(std::string_view sjis);
bool GetClipboardText(std::string& sjis);

bool Open();
int SoundDevices(bool input, SysSoundDevice* out, int max);

}  // namespace sysdefault

// `backend` with every empty member given its default.
constexpr SysOps CompleteSysOps(SysOps o) {
    // Replaces a member only when it is null, so a routine the backend supplied always stays. The
    // generic parameters let one lambda serve every function-pointer type and the driver-table
    // pointers. Only assignments happen here, which keeps the function usable as constexpr.
    const auto fill = [](auto& member, auto fallback) {
        if (!member) member = fallback;
    };
    // Each fill is independent, so the order does not matter. Defaults that call through g_sys
    // look those members up when they are called, not here.
    fill(o.open, sysdefault::Open);
    fill(o.close, sysdefault::Nothing);
    fill(o.openAudio, sysdefault::NoAudio);
    fill(o.closeAudio, sysdefault::Nothing);
    fill(o.soundDevices, sysdefault::SoundDevices);

    // clock and realClock are filled separately. A backend that installs a fixed clock in `clock`
    // therefore still gets the POSIX monotonic clock in realClock.
    fill(o.clock.nowMs, PosixNowMs);
    fill(o.clock.sleepMs, PosixSleepMs);
    fill(o.realClock.nowMs, PosixNowMs);
    fill(o.realClock.sleepMs, PosixSleepMs);

    SysWindowOps& w = o.windows;
    // The defaults of these three share sysdefault::g_events, so a default postQuit only stops the
    // default pumpMessages.
    fill(w.pumpMessages, sysdefault::PumpMessages);
    fill(w.setEventHandler, sysdefault::SetEventHandler);
    fill(w.postQuit, sysdefault::PostQuit);
    fill(w.frameHint, sysdefault::FrameHint);
    fill(w.mainWindowActive, sysdefault::MainWindowActive);
    fill(w.createWindow, sysdefault::CreateWindow);
    fill(w.destroyWindow, sysdefault::SlotOnly);
    fill(w.windowInfo, sysdefault::WindowInfo);
    fill(w.setWindowTitle, sysdefault::SetWindowTitle);
    fill(w.setWindowStyle, sysdefault::SetWindowStyle);
    fill(w.showWindow, sysdefault::ShowWindow);
    // One routine fills two members: a move and a resize both do nothing by default.
    fill(w.moveWindow, sysdefault::SlotXY);
    fill(w.setClientSize, sysdefault::SlotXY);
    fill(w.setZOrder, sysdefault::SetZOrder);
    fill(w.raiseWindow, sysdefault::SlotOnly);
    fill(w.flashWindow, sysdefault::FlashWindow);
    fill(w.frameExtents, sysdefault::FrameExtents);
    fill(w.setWindowShape, sysdefault::SetWindowShape);
    fill(w.enterFullscreen, sysdefault::EnterFullscreen);
    fill(w.leaveFullscreen, sysdefault::SlotOnly);
    fill(w.blit, sysdefault::Blit);
    fill(w.clearWindow, sysdefault::SlotOnly);
    fill(w.readWindowPixels, sysdefault::ReadWindowPixels);
    fill(w.desktopSize, sysdefault::DesktopSize);
    fill(w.monitors, sysdefault::Monitors);
    fill(w.displayModes, sysdefault::DisplayModes);
    fill(w.allowScreenSaver, sysdefault::AllowScreenSaver);
    // With the default, the preview answers false and shows nothing.
    fill(w.showPreview, sysdefault::ShowPreview);

    SysInputOps& in = o.input;
    fill(in.keyboardState, sysdefault::KeyboardState);
    fill(in.resetKeyboard, sysdefault::Nothing);
    fill(in.cursorPos, sysdefault::CursorPos);
    fill(in.setCursorPos, sysdefault::SetCursorPos);
    fill(in.showCursor, sysdefault::ShowCursor);
    fill(in.setCursorShape, sysdefault::SetCursorShape);
    fill(in.beginWindowDrag, sysdefault::BeginWindowDrag);
    fill(in.joystickCount, sysdefault::JoystickCount);
    fill(in.readJoystick, sysdefault::ReadJoystick);
    fill(in.detachInputMethod, sysdefault::SlotOnly);
    fill(in.textInput, sysdefault::TextInput);

    fill(o.dialogs.messageBox, sysdefault::MessageBox);
    fill(o.dialogs.askYesNo, sysdefault::AskYesNo);
    fill(o.dialogs.inputDialog, sysdefault::InputDialog);
    fill(o.dialogs.choiceBox, sysdefault::ChoiceBox);

    fill(o.menus.setMenuBar, sysdefault::SetMenuBar);
    fill(o.menus.popupMenu, sysdefault::PopupMenu);
    fill(o.menus.setTrayIcon, sysdefault::SetTrayIcon);
    fill(o.menus.scriptedMenuChoice, sysdefault::ScriptedMenuChoice);
    // Belongs to the input table; it is filled here among the menu members, and the order does not
    // matter.
    fill(o.input.setPictureCursor, sysdefault::SetPictureCursor);

    fill(o.clipboard.setText, sysdefault::SetClipboardText);
    fill(o.clipboard.getText, sysdefault::GetClipboardText);

    SysProcessOps& p = o.process;
    // Every process member defaults to the shared POSIX service, so a backend normally leaves the
    // whole table empty.
    fill(p.acquireInstance, PosixAcquireInstance);
    fill(p.releaseInstance, PosixReleaseInstance);
    fill(p.launch, PosixLaunch);
    fill(p.openDocument, PosixOpenDocument);
    fill(p.programEnded, PosixProgramEnded);
    fill(p.associatedProgram, PosixAssociatedProgram);
    fill(p.programPath, PosixProgramPath);
    fill(p.userDataFolder, PosixUserDataFolder);
    fill(p.documentsFolder, PosixDocumentsFolder);
    fill(p.processorCount, PosixProcessorCount);
    fill(p.machineFacts, PosixMachineFacts);

    // Only glyph and movie get shared defaults (the fontconfig and FFmpeg tables). audio, gpu and
    // speech stay as the backend set them, and null there means the service is absent.
    fill(o.glyph, &kFontconfigGlyphOps);
    fill(o.movie, &kFfmpegMovieOps);
    // `o` is a copy taken by value, so the backend's own table is never changed; callers store the
    // returned table.
    return o;
}

}  // namespace nv
