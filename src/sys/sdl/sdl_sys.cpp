/*
 * Implements the system layer on SDL2 for the desktop. Windows live in a fixed array of slots,
 * each holding an SDL window, a 2D renderer and a CPU-side BGRA client picture; blits write into
 * that picture, and Show pushes it through a streaming texture. SdlPump drains SDL's queue and
 * turns each event into a SysEvent for the one registered handler. It also latches key and button
 * presses, which SdlKeyboard merges into its next snapshot. SdlSysOps gathers these functions,
 * together with the audio, GPU, speech and tray services, into the SysOps table, and most entry
 * points do nothing until SdlOpen has succeeded.
 */
#include "sys/sdl/sdl_sys.h"
#include "sys/sdl/desktop_speech.h"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/textconv.h"
#include "sys/picture_blit.h"
#include "sys/posix/posix_sys.h"
#include "sys/sdl/sdl_audio.h"
#include "sys/sdl/sdl_gpu.h"
#include "sys/sdl/sni_tray.h"
#include "sys/sdl/x11_preview.h"
#include "sys/vkeys.h"

namespace nv {

namespace {

// One slot's window. window is null for an empty slot. renderer and texture are null while the GPU
// context has the window (SdlUseRenderer), and then the picture is kept but not shown. texW and
// texH hold the size the texture was made at, so Show remakes it after the picture resizes.
struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texW = 0, texH = 0;
    std::vector<uint8_t> picture;     // client picture, BGRA, picW x picH
    int picW = 0, picH = 0;
    // The engine style bits, kept so that later moves can offset by the frame extents.
    uint32_t style = 0;
    std::vector<std::string> drops;   // files of a drop in progress
};

// All backend state; SdlClose resets it wholesale to its defaults.
struct SdlState {
    bool open = false;
    bool quit = false;
    int exitCode = 0;
    SysEventHandler handler = nullptr;
    std::array<SdlWindow, kSysWindows> windows;
    std::array<SDL_Joystick*, kSysJoysticks> joysticks{};
    int joystickCount = 0;
    std::array<SDL_Cursor*, kSysCursorShapes> cursors{};
    SDL_Cursor* pictureCursor = nullptr;     // the last cursor made from a picture
    // Keys and buttons that went down since the last keyboard-state read: a
    // press shorter than one loop turn still shows as down once.
    std::array<uint8_t, 256> latched{};
    // Frame thickness seen on the last decorated window (0 until one exists:
    // without a window manager there is none).
    int borderL = 0, borderT = 0, borderR = 0, borderB = 0;
    // The engine's edit field asked for text input; whether it was on before.
    bool textInputOn = false;
    bool textInputWasActive = false;
};
SdlState g_sdl;

bool ValidSlot(int slot) { return slot >= 0 && slot < kSysWindows; }
// A slot counts only while it holds a window; out-of-range or empty slots give null, which the
// per-window functions check before use.
SdlWindow* Win(int slot) { return ValidSlot(slot) && g_sdl.windows[slot].window ? &g_sdl.windows[slot] : nullptr; }

// Linear search over the slots; -1 when no slot holds the window, and several events pass that -1
// on as their window.
int SlotOfWindowId(uint32_t id) {
    for (int s = 0; s < kSysWindows; ++s)
        if (g_sdl.windows[s].window && SDL_GetWindowID(g_sdl.windows[s].window) == id) return s;
    return -1;
}

// A window gets a frame only with a caption and without the popup bit.
bool Framed(uint32_t style) { return (style & kWsCaption) && !(style & kWsPopup); }

// Events are dropped while no handler is set.
void Emit(SysEvent& ev) {
    if (g_sdl.handler) g_sdl.handler(ev);
}

// ---- pictures --------------------------------------------------------------------

void FitPicture(SdlWindow& w) {
    // Resizes the client picture to the window's current size and returns at once when they match.
    // Example: growing from 640x480 to 800x600 copies 480 rows of 640 pixels and leaves the rest
    // cleared.
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w.window, &cw, &ch);
    if (cw == w.picW && ch == w.picH) return;
    std::vector<uint8_t> next(static_cast<size_t>(cw) * ch * 4);
    ClearPicture(next);
    // Keep what is shown where it still fits, so a resize does not flash black.
    for (int y = 0; y < std::min(ch, w.picH); ++y)
        std::memcpy(&next[static_cast<size_t>(y) * cw * 4], &w.picture[static_cast<size_t>(y) * w.picW * 4],
                    static_cast<size_t>(std::min(cw, w.picW)) * 4);
    w.picture = std::move(next);
    w.picW = cw;
    w.picH = ch;
}

// Puts the client picture on screen through the streaming texture.
void Show(SdlWindow& w) {
    // Does nothing while the GPU context has taken the renderer away, or while the picture is
    // empty.
    if (!w.renderer || w.picW <= 0 || w.picH <= 0) return;
    if (!w.texture || w.texW != w.picW || w.texH != w.picH) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        // ARGB8888 is stored in memory as B, G, R, A on a little-endian host, so the BGRA picture
        // bytes copy straight in.
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w.picW, w.picH);
        w.texW = w.picW;
        w.texH = w.picH;
        // A null texture is tried again on the next Show, because the test above also checks for
        // no texture.
        if (!w.texture) return;
    }
    void* dst = nullptr;
    int pitch = 0;
    // Rows are copied one at a time because the texture's pitch may be wider than picW * 4.
    if (SDL_LockTexture(w.texture, nullptr, &dst, &pitch) != 0) return;
    for (int y = 0; y < w.picH; ++y)
        std::memcpy(static_cast<uint8_t*>(dst) + static_cast<size_t>(y) * pitch,
                    &w.picture[static_cast<size_t>(y) * w.picW * 4], static_cast<size_t>(w.picW) * 4);
    SDL_UnlockTexture(w.texture);
    // The target is cleared to black, then the whole texture is copied over it, scaled to the
    // output size.
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

// ---- backend ---------------------------------------------------------------------

bool SdlOpen() {
    // Once open, later calls return at once.
    if (g_sdl.open) return true;
    // These hints are set before SDL_Init so that initialisation already sees them. A fullscreen
    // window stays up when focus leaves, and closing the last window sends no SDL_QUIT, leaving
    // closing to the engine's Close event.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A long composition arrives whole (SDL_TEXTEDITING_EXT), not cut at 32 bytes.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    // The renderer presents without waiting for vsync, and joystick events keep arriving while
    // another program has the focus.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);  // optional: no joysticks without it
    // Enables the drop events that Translate collects: begin, each file, then complete.
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    g_sdl.open = true;
    g_sdl.quit = false;
    return true;
}

// Declared ahead because SdlClose destroys every slot.
void SdlDestroyWindow(int slot);

#if defined(__SANITIZE_ADDRESS__)
#define NV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NV_LEAK_CHECKED 1
#endif
#endif

#ifdef NV_LEAK_CHECKED
// SDL_Quit unloads the OpenGL driver, whose globals still point at what it
// allocated; the leak checker, which runs at exit, would then report those
// blocks as leaked from an unknown module. Every library loaded now stays
// mapped until the process ends (only in leak-checked builds).
void KeepLibrariesLoaded() {
    // Each named module is opened again with RTLD_NOLOAD, which loads nothing new, and with
    // RTLD_NODELETE, which keeps it mapped when SDL_Quit later unloads it; the main program's
    // entry has an empty name and is skipped.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Returning 0 continues the walk to the next module.
            return 0;
        },
        nullptr);
}
#endif

void SdlClose() {
    if (!g_sdl.open) return;
    // Windows go first, so their textures and renderers are freed while SDL is still up.
    for (int s = 0; s < kSysWindows; ++s) SdlDestroyWindow(s);
    for (SDL_Joystick*& j : g_sdl.joysticks) {
        if (j) SDL_JoystickClose(j);
        j = nullptr;
    }
    for (SDL_Cursor*& c : g_sdl.cursors) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
#ifdef NV_LEAK_CHECKED
    KeepLibrariesLoaded();
#endif
    SDL_Quit();
    // The handler is reset as well, so after a later SdlOpen it has to be registered again.
    g_sdl = SdlState{};
}

void SdlSetHandler(SysEventHandler h) { g_sdl.handler = h; }
// Only sets a flag; from then on SdlPump returns false.
void SdlPostQuit(int code) {
    g_sdl.quit = true;
    g_sdl.exitCode = code;
}


// ---- events -----------------------------------------------------------------------

int ButtonCode(uint8_t b) {
    // The engine's button numbers, which also index the latch: 1 left, 2 right, 4 middle. Any
    // other button gives 0, and its events are dropped.
    switch (b) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// The key code a key message carries: the generic modifier code, like the
// system's key messages.
int EventVk(SDL_Scancode sc) {
    // Example: right Shift gives kVkRShift from the map and kVkShift here; Translate latches the
    // sided code separately.
    const int vk = SdlScancodeToVk(sc);
    switch (vk) {
    case kVkLShift: case kVkRShift: return kVkShift;
    case kVkLControl: case kVkRControl: return kVkControl;
    case kVkLMenu: case kVkRMenu: return kVkMenu;
    default: return vk;
    }
}

void WindowEvent(const SDL_WindowEvent& we) {
    // Events for windows that no slot holds are ignored.
    const int slot = SlotOfWindowId(we.windowID);
    if (slot < 0) return;
    SdlWindow& w = g_sdl.windows[slot];
    SysEvent ev;
    ev.window = slot;
    switch (we.event) {
    case SDL_WINDOWEVENT_CLOSE: ev.type = SysEventType::Close; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: ev.type = SysEventType::Activate; ev.active = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: ev.type = SysEventType::Activate; ev.active = false; break;
    case SDL_WINDOWEVENT_MOVED: ev.type = SysEventType::Moved; ev.x = we.data1; ev.y = we.data2; break;
    // The picture is refitted and shown before the event is emitted, so ev.w and ev.h carry the
    // new size and the window does not show stale content.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        FitPicture(w);
        Show(w);
        ev.type = SysEventType::Resized;
        ev.w = w.picW;
        ev.h = w.picH;
        break;
    case SDL_WINDOWEVENT_MINIMIZED: ev.type = SysEventType::Minimized; break;
    case SDL_WINDOWEVENT_MAXIMIZED: ev.type = SysEventType::Maximized; break;
    case SDL_WINDOWEVENT_RESTORED: ev.type = SysEventType::Restored; break;
    // Repaints from the kept picture at once, then still tells the engine.
    case SDL_WINDOWEVENT_EXPOSED:
        Show(w);
        ev.type = SysEventType::Expose;
        break;
    // Enter and leave are passed on as moves, with the pointer position relative to the window
    // under the mouse.
    case SDL_WINDOWEVENT_ENTER:
    case SDL_WINDOWEVENT_LEAVE:
        ev.type = SysEventType::MouseMove;
        SDL_GetMouseState(&ev.x, &ev.y);
        break;
    // Any other window event is dropped, including RESIZED, which SIZE_CHANGED already covers.
    default: return;
    }
    Emit(ev);
}

// Typed or composed UTF-8 as Shift-JIS, character by character: one with
// no Shift-JIS form cannot be typed into the engine and is dropped. With
// `caretChars`, *caretBytes receives the byte offset of that character.
std::string TypedText(const char* utf8, int caretChars = -1, int* caretBytes = nullptr) {
    // Null text is treated as empty.
    const std::string_view in(utf8 ? utf8 : "");
    std::string out;
    int chars = 0;
    for (size_t i = 0; i < in.size();) {
        const auto lead = static_cast<uint8_t>(in[i]);
        // The length comes from the UTF-8 lead byte, e.g. 0xE3 gives 3; a stray continuation byte
        // counts as a one-byte character.
        const size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // The caret offset is taken before this character is converted, so it marks where the
        // character begins in the output.
        if (chars == caretChars && caretBytes) *caretBytes = static_cast<int>(out.size());
        // A sequence cut off at the end of the input is shortened to the bytes left, so no read
        // goes past the end.
        if (auto sjis = Utf8ToSjis(in.substr(i, std::min(len, in.size() - i)))) out += *sjis;
        i += len;
        ++chars;
    }
    // A caret at or past the end points at the end of the output. Example: 'a' followed by one
    // two-byte Shift-JIS character gives 3 bytes, so caretChars 2 gives 3 and caretChars 1 gives
    // 1.
    if (caretBytes && chars <= caretChars) *caretBytes = static_cast<int>(out.size());
    return out;
}

// The composition's start is counted in characters; ev.x carries it as a byte offset into the
// Shift-JIS text.
void TextEditing(uint32_t windowId, const char* text, int start) {
    SysEvent ev;
    ev.type = SysEventType::TextEditing;
    ev.window = SlotOfWindowId(windowId);
    ev.text = TypedText(text, start, &ev.x);
    Emit(ev);
}

void Translate(const SDL_Event& e) {
    SysEvent ev;
    switch (e.type) {
    case SDL_TEXTINPUT:
        ev.type = SysEventType::TextInput;
        ev.window = SlotOfWindowId(e.text.windowID);
        ev.text = TypedText(e.text.text);
        // Text with no character that has a Shift-JIS form sends no event.
        if (!ev.text.empty()) Emit(ev);
        return;
    case SDL_TEXTEDITING: TextEditing(e.edit.windowID, e.edit.text, e.edit.start); return;
    case SDL_TEXTEDITING_EXT:
        TextEditing(e.editExt.windowID, e.editExt.text, e.editExt.start);
        // The extended event's text is allocated by SDL and must be freed by whoever receives it.
        SDL_free(e.editExt.text);
        return;
    case SDL_QUIT:
        ev.type = SysEventType::Quit;
        ev.window = -1;
        Emit(ev);
        return;
    case SDL_WINDOWEVENT: WindowEvent(e.window); return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        ev.type = e.type == SDL_KEYDOWN ? SysEventType::KeyDown : SysEventType::KeyUp;
        ev.window = SlotOfWindowId(e.key.windowID);
        ev.key = EventVk(e.key.keysym.scancode);
        // Keys with no mapping are dropped and never latched.
        if (ev.key == 0) return;
        if (e.type == SDL_KEYDOWN) {
            // Both the generic and the sided code are latched, e.g. left Shift latches kVkShift
            // and kVkLShift. SdlKeyboard then reports both even if the key is already up when it
            // runs.
            g_sdl.latched[ev.key] = 0x80;
            const int sided = SdlScancodeToVk(e.key.keysym.scancode);
            if (sided > 0 && sided < 256) g_sdl.latched[sided] = 0x80;
        }
        Emit(ev);
        return;
    case SDL_MOUSEMOTION:
        ev.type = SysEventType::MouseMove;
        ev.window = SlotOfWindowId(e.motion.windowID);
        ev.x = e.motion.x;
        ev.y = e.motion.y;
        Emit(ev);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        ev.type = e.type == SDL_MOUSEBUTTONDOWN ? SysEventType::MouseDown : SysEventType::MouseUp;
        ev.window = SlotOfWindowId(e.button.windowID);
        ev.button = ButtonCode(e.button.button);
        ev.x = e.button.x;
        ev.y = e.button.y;
        if (ev.button == 0) return;
        // Presses are latched at the button's number, which SdlKeyboard reads as a key index.
        if (e.type == SDL_MOUSEBUTTONDOWN) g_sdl.latched[ev.button] = 0x80;
        Emit(ev);
        return;
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        // On a flipped device the wheel direction is turned back, so up stays positive.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) return;
        ev.type = SysEventType::Wheel;
        ev.window = SlotOfWindowId(e.wheel.windowID);
        // One notch gives 120, the common wheel-delta unit, e.g. y = -2 gives -240.
        ev.delta = 120 * y;
        Emit(ev);
        return;
    }
    case SDL_DROPBEGIN: {
        const int slot = SlotOfWindowId(e.drop.windowID);
        // Each new drop starts with an empty list.
        if (slot >= 0) g_sdl.windows[slot].drops.clear();
        return;
    }
    case SDL_DROPFILE: {
        const int slot = SlotOfWindowId(e.drop.windowID);
        if (e.drop.file) {
            // Files beyond 65536 in one drop are discarded; SDL's string is freed either way.
            if (slot >= 0 && g_sdl.windows[slot].drops.size() < 65536) g_sdl.windows[slot].drops.push_back(e.drop.file);
            SDL_free(e.drop.file);
        }
        return;
    }
    case SDL_DROPCOMPLETE: {
        const int slot = SlotOfWindowId(e.drop.windowID);
        if (slot < 0) return;
        ev.type = SysEventType::DropFiles;
        ev.window = slot;
        // The list moves into the event; clear() leaves the moved-from vector empty for the next
        // drop.
        ev.files = std::move(g_sdl.windows[slot].drops);
        g_sdl.windows[slot].drops.clear();
        Emit(ev);
        return;
    }
    default: return;
    }
}

bool SdlPump() {
    // Tray messages are handled first, then everything SDL has queued.
    SniPump();
    if (g_sdl.open) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Translate(e);
    }
    // A pending activation request from the POSIX layer is reported against the main window's
    // slot, 0.
    if (PosixTakeActivationRequest()) {
        SysEvent ev;
        ev.type = SysEventType::ActivateRequest;
        ev.window = 0;
        Emit(ev);
    }
    // False once SdlPostQuit has run; an SDL_QUIT event by itself only reaches the handler.
    return !g_sdl.quit;
}

// ---- windows --------------------------------------------------------------------------

void SdlFrameExtents(uint32_t style, int* l, int* t, int* r, int* b) {
    // Frameless styles have no extents. Framed ones use the thickness last learned from any
    // decorated window, so all four are 0 until one exists.
    const bool framed = Framed(style);
    *l = framed ? g_sdl.borderL : 0;
    *t = framed ? g_sdl.borderT : 0;
    *r = framed ? g_sdl.borderR : 0;
    *b = framed ? g_sdl.borderB : 0;
}

void LearnBorders(SDL_Window* win) {
    int t = 0, l = 0, b = 0, r = 0;
    // An all-zero answer is not stored, so any thickness learned earlier is kept.
    if (SDL_GetWindowBordersSize(win, &t, &l, &b, &r) == 0 && (t | l | b | r) != 0) {
        g_sdl.borderL = l;
        g_sdl.borderT = t;
        g_sdl.borderR = r;
        g_sdl.borderB = b;
    }
}

bool SdlCreateWindow(int slot, const SysWindowDesc& d) {
    // Whatever the slot held is destroyed first.
    if (!g_sdl.open || !ValidSlot(slot) || d.clientW <= 0 || d.clientH <= 0) return false;
    SdlDestroyWindow(slot);
    uint32_t flags = d.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (!Framed(d.style)) flags |= SDL_WINDOW_BORDERLESS;
    if (d.style & kWsSizing) flags |= SDL_WINDOW_RESIZABLE;
    if (d.style & kWsToolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (d.style & kWsTopmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // The main window may take the GPU presenter's GL context, drawn at the
    // drawable's real pixel size on a display with a scale factor.
    if (slot == 0) flags |= SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    int l, t, r, b;
    SdlFrameExtents(d.style, &l, &t, &r, &b);
    const std::string title = SjisToUtf8(d.title);
    // d.x and d.y are the outer position, so the client origin is shifted by the frame, e.g.
    // (100,100) with l = 4 and t = 28 puts the client at (104,128).
    SDL_Window* win = SDL_CreateWindow(title.c_str(), d.x + l, d.y + t, d.clientW, d.clientH, flags);
    // A video driver without OpenGL (the dummy one) still gets its window,
    // which then has no GPU presentation.
    if (!win && (flags & SDL_WINDOW_OPENGL))
        win = SDL_CreateWindow(title.c_str(), d.x + l, d.y + t, d.clientW, d.clientH,
                               flags & ~static_cast<uint32_t>(SDL_WINDOW_OPENGL));
    if (!win) return false;
    SdlWindow& w = g_sdl.windows[slot];
    w.window = win;
    w.style = d.style;
    w.renderer = SDL_CreateRenderer(win, -1, 0);
    // Falls back to the software renderer; when neither can be made, the window is destroyed and
    // the slot is reset.
    if (!w.renderer) w.renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
        SDL_DestroyWindow(win);
        w = SdlWindow{};
        return false;
    }
    // Allocates the picture at the window's size.
    FitPicture(w);
    if (Framed(d.style)) LearnBorders(win);
    return true;
}

void SdlDestroyWindow(int slot) {
    SdlWindow* w = Win(slot);
    if (!w) return;
    if (w->texture) SDL_DestroyTexture(w->texture);
    if (w->renderer) SDL_DestroyRenderer(w->renderer);
    SDL_DestroyWindow(w->window);
    *w = SdlWindow{};
}

SysWindowInfo SdlWindowInfo(int slot) {
    SysWindowInfo info;
    SdlWindow* w = Win(slot);
    if (!w) return info;
    const uint32_t f = SDL_GetWindowFlags(w->window);
    info.exists = true;
    // Visible only when SDL reports the window shown and not hidden.
    info.visible = (f & SDL_WINDOW_SHOWN) && !(f & SDL_WINDOW_HIDDEN);
    info.minimized = (f & SDL_WINDOW_MINIMIZED) != 0;
    info.maximized = (f & SDL_WINDOW_MAXIMIZED) != 0;
    // A minimized window never counts as active, even while it holds the focus.
    info.active = (f & SDL_WINDOW_INPUT_FOCUS) != 0 && !info.minimized;
    SDL_GetWindowPosition(w->window, &info.client.x, &info.client.y);
    SDL_GetWindowSize(w->window, &info.client.w, &info.client.h);
    int t = 0, l = 0, b = 0, r = 0;
    // Borderless and fullscreen windows have no frame, so their outer rectangle equals the client
    // rectangle.
    if (!(f & SDL_WINDOW_BORDERLESS) && !(f & SDL_WINDOW_FULLSCREEN)) SDL_GetWindowBordersSize(w->window, &t, &l, &b, &r);
    // Example: client (104,128,640,480) with l = 4, t = 28, r = 4 and b = 4 gives outer
    // (100,100,648,512).
    info.outer = {info.client.x - l, info.client.y - t, info.client.w + l + r, info.client.h + t + b};
    return info;
}

void SdlSetTitle(int slot, std::string_view title) {
    if (SdlWindow* w = Win(slot)) SDL_SetWindowTitle(w->window, SjisToUtf8(title).c_str());
}

void SdlSetStyle(int slot, uint32_t style) {
    SdlWindow* w = Win(slot);
    if (!w) return;
    w->style = style;
    // The border, resizing and topmost flags follow the new style; the skip-taskbar flag is left
    // as it was when the window was created.
    SDL_SetWindowBordered(w->window, Framed(style) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w->window, (style & kWsSizing) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w->window, (style & kWsTopmost) ? SDL_TRUE : SDL_FALSE);
    // Framed windows learn their border thickness again, since the frame may have just appeared.
    if (Framed(style)) LearnBorders(w->window);
}

void SdlShow(int slot, SysShow how) {
    SdlWindow* w = Win(slot);
    if (!w) return;
    switch (how) {
    case SysShow::Hide: SDL_HideWindow(w->window); break;
    case SysShow::Show:
        SDL_ShowWindow(w->window);
        if (slot == 0) {
            // A newly shown main window takes the input focus, as on a
            // desktop that activates new windows (without a window manager
            // X leaves the focus where it was).
            SDL_RaiseWindow(w->window);
            SDL_SetWindowInputFocus(w->window);
        }
        // The kept picture is painted as the window appears.
        Show(*w);
        break;
    case SysShow::Minimize: SDL_MinimizeWindow(w->window); break;
    case SysShow::Maximize: SDL_MaximizeWindow(w->window); break;
    case SysShow::Restore: SDL_RestoreWindow(w->window); break;
    }
}

void SdlMove(int slot, int x, int y) {
    SdlWindow* w = Win(slot);
    if (!w) return;
    int l, t, r, b;
    SdlFrameExtents(w->style, &l, &t, &r, &b);
    // Uses the same outer-to-client offset as SdlCreateWindow.
    SDL_SetWindowPosition(w->window, x + l, y + t);
}

void SdlSetClientSize(int slot, int cw, int ch) {
    SdlWindow* w = Win(slot);
    if (!w || cw <= 0 || ch <= 0) return;
    SDL_SetWindowSize(w->window, cw, ch);
    // Refits the picture to the size the window now reports; a later SIZE_CHANGED event refits it
    // again.
    FitPicture(*w);
}

void SdlZOrder(int slot, SysZOrder z) {
    SdlWindow* w = Win(slot);
    if (!w) return;
    switch (z) {
    case SysZOrder::Topmost: SDL_SetWindowAlwaysOnTop(w->window, SDL_TRUE); break;
    case SysZOrder::Top:
        SDL_SetWindowAlwaysOnTop(w->window, SDL_FALSE);
        SDL_RaiseWindow(w->window);
        break;
    default:  // SDL cannot lower a window; leaving topmost is what it can do
        SDL_SetWindowAlwaysOnTop(w->window, SDL_FALSE);
        break;
    }
}

void SdlRaise(int slot) {
    if (SdlWindow* w = Win(slot)) {
        // A minimized window is restored before it is raised.
        if (SDL_GetWindowFlags(w->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w->window);
        SDL_RaiseWindow(w->window);
    }
}

void SdlFlash(int slot, int count, int) {
    // Any positive count gives one brief flash; neither the count nor the third argument changes
    // anything else.
    if (SdlWindow* w = Win(slot); w && count > 0) SDL_FlashWindow(w->window, SDL_FLASH_BRIEFLY);
}


// ---- monitors and fullscreen ----------------------------------------------------------

int Depth(uint32_t format) {
    const int bpp = SDL_BITSPERPIXEL(format);
    return bpp == 24 ? 32 : bpp;  // 24-bit colour is stored in 32-bit pixels
}

int SdlMonitors(SysMonitor* out, int max) {
    if (!g_sdl.open) return 0;
    // The count is capped by the caller's buffer and by kSysMonitors. A display whose bounds
    // cannot be read is skipped and out stays packed. Each name still starts with SDL's display
    // index, e.g. '1:' followed by SDL's name, or '1:DISPLAY' when SDL has none.
    const int n = std::min({SDL_GetNumVideoDisplays(), max, kSysMonitors});
    int k = 0;
    for (int i = 0; i < n; ++i) {
        SDL_Rect b, u;
        SDL_DisplayMode mode;
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        // Without usable bounds, the work area is the whole display.
        if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
        SysMonitor& m = out[k++];
        m.bounds = {b.x, b.y, b.w, b.h};
        m.work = {u.x, u.y, u.w, u.h};
        // Depth and refresh keep their defaults when the current mode cannot be read.
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0) {
            m.depth = Depth(mode.format);
            m.refresh = mode.refresh_rate;
        }
        const char* name = SDL_GetDisplayName(i);
        m.name = std::to_string(i) + ":" + (name ? name : "DISPLAY");
    }
    return k;
}

int SdlDisplayModes(int monitor, SysDisplayMode* out, int max) {
    if (!g_sdl.open) return 0;
    const int n = SDL_GetNumDisplayModes(monitor);
    int k = 0;
    // Modes that fail to read are skipped, and the list stops at max.
    for (int i = 0; i < n && k < max; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(monitor, i, &m) != 0) continue;
        out[k++] = SysDisplayMode{m.w, m.h, Depth(m.format), m.refresh_rate};
    }
    return k;
}

bool SdlEnterFullscreen(int slot, int monitor, const SysDisplayMode* mode) {
    SdlWindow* w = Win(slot);
    if (!w) return false;
    SDL_Rect b;
    // Moves the window onto the chosen monitor first, so fullscreen lands there.
    if (SDL_GetDisplayBounds(monitor, &b) == 0) SDL_SetWindowPosition(w->window, b.x, b.y);
    if (mode) {
        SDL_DisplayMode want{}, got{};
        want.w = mode->w;
        want.h = mode->h;
        // Only an exact size match is taken: asking for 1024x768 fails if SDL's nearest mode is
        // 1280x800. Depth and refresh are not compared.
        if (!SDL_GetClosestDisplayMode(monitor, &want, &got) || got.w != mode->w || got.h != mode->h) return false;
        if (SDL_SetWindowDisplayMode(w->window, &got) != 0) return false;
        if (SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN) != 0) return false;
    } else if (SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        return false;
    }
    // The picture takes the new fullscreen size.
    FitPicture(*w);
    return true;
}

void SdlLeaveFullscreen(int slot) {
    if (SdlWindow* w = Win(slot)) {
        SDL_SetWindowFullscreen(w->window, 0);
        FitPicture(*w);
    }
}

// ---- presentation ---------------------------------------------------------------------

void SdlBlit(int slot, const uint8_t* pixels, int pw, int ph, int stride, const SysRect& dst) {
    // Refits first, so the picture matches the window even before any SIZE_CHANGED has arrived. It
    // then copies and shows at once, so each blit presents a frame.
    SdlWindow* w = Win(slot);
    if (!w) return;
    FitPicture(*w);
    BlitIntoPicture(w->picture, w->picW, w->picH, pixels, pw, ph, stride, dst);
    Show(*w);
}

void SdlClear(int slot) {
    if (SdlWindow* w = Win(slot)) {
        FitPicture(*w);
        ClearPicture(w->picture);
        Show(*w);
    }
}

bool SdlReadPixels(int slot, std::vector<uint8_t>& out, int* pw, int* ph) {
    SdlWindow* w = Win(slot);
    if (!w) return false;
    // A copy of the kept CPU picture, which does not show GPU output drawn while the context has
    // the window.
    out = w->picture;
    *pw = w->picW;
    *ph = w->picH;
    return true;
}

}  // namespace

// Used by the GPU service; null for empty or invalid slots.
SDL_Window* SdlWindowOfSlot(int slot) {
    SdlWindow* w = Win(slot);
    return w ? w->window : nullptr;
}

// With use false, takes the 2D renderer and texture off a window so the GPU context has it alone;
// this always succeeds for a live window. With use true, puts a renderer back and shows the kept
// picture straight away, returning false when none could be made.
bool SdlUseRenderer(int slot, bool use) {
    SdlWindow* w = Win(slot);
    if (!w) return false;
    if (!use) {
        if (w->texture) SDL_DestroyTexture(w->texture);
        if (w->renderer) SDL_DestroyRenderer(w->renderer);
        w->texture = nullptr;
        w->renderer = nullptr;
        w->texW = w->texH = 0;
        return true;
    }
    if (!w->renderer) w->renderer = SDL_CreateRenderer(w->window, -1, 0);
    if (!w->renderer) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    Show(*w);
    return w->renderer != nullptr;
}

namespace {

// ---- input --------------------------------------------------------------------------------

bool SdlMainActive() {
    SdlWindow* w = Win(0);
    if (!w) return true;  // no main window yet: nothing to pause for
    const uint32_t f = SDL_GetWindowFlags(w->window);
    // Active means it has the input focus and is not minimized.
    return (f & SDL_WINDOW_INPUT_FOCUS) && !(f & SDL_WINDOW_MINIMIZED);
}

bool SdlCursor(int* x, int* y) {
    if (!g_sdl.open) return false;
    // Reports global desktop coordinates, not coordinates within a window.
    SDL_GetGlobalMouseState(x, y);
    return true;
}

void SdlDesktop(int* w, int* h) {
    SDL_Rect b{0, 0, 0, 0};
    // Falls back to 1920x1080 when SDL is closed or display 0 has no bounds.
    if (!g_sdl.open || SDL_GetDisplayBounds(0, &b) != 0) b = SDL_Rect{0, 0, 1920, 1080};
    *w = b.w;
    *h = b.h;
}

void SdlKeyboard(uint8_t keys[256]) {
    std::memset(keys, 0, 256);
    if (!g_sdl.open) return;
    // Pumps events so that SDL's key state is current; the events themselves stay queued for
    // SdlPump.
    SDL_PumpEvents();
    int n = 0;
    const uint8_t* state = SDL_GetKeyboardState(&n);
    for (int sc = 0; sc < n; ++sc) {
        if (!state[sc]) continue;
        const int vk = SdlScancodeToVk(sc);
        // Codes outside 1 to 255 are dropped.
        if (vk > 0 && vk < 256) keys[vk] = 0x80;
    }
    // A generic modifier code is set when either side is down.
    auto both = [&](int generic, int left, int right) {
        if (keys[left] | keys[right]) keys[generic] = 0x80;
    };
    both(kVkShift, kVkLShift, kVkRShift);
    both(kVkControl, kVkLControl, kVkRControl);
    both(kVkMenu, kVkLMenu, kVkRMenu);
    int mx, my;
    // Buttons are read globally, so a button held outside the windows also counts.
    const uint32_t b = SDL_GetGlobalMouseState(&mx, &my);
    if (b & SDL_BUTTON_LMASK) keys[kVkLButton] = 0x80;
    if (b & SDL_BUTTON_RMASK) keys[kVkRButton] = 0x80;
    if (b & SDL_BUTTON_MMASK) keys[kVkMButton] = 0x80;
    // Presses latched since the last call are ORed in and then the latch is emptied, so a key
    // tapped between two reads shows as down in the next snapshot only.
    for (int k = 0; k < 256; ++k) keys[k] |= g_sdl.latched[k];
    g_sdl.latched.fill(0);
}

// Drops latched presses and makes SDL release every held key.
void SdlResetKeyboard() {
    g_sdl.latched.fill(0);
    if (g_sdl.open) SDL_ResetKeyboard();
}

void SdlSetCursorPos(int x, int y) {
    if (g_sdl.open) SDL_WarpMouseGlobal(x, y);
}

void SdlShowCursor(bool shown) {
    if (g_sdl.open) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlCursorShape(SysCursor c) {
    if (!g_sdl.open) return;
    // SDL has no up arrow and no help cursor: both show the arrow.
    static constexpr SDL_SystemCursor kIds[kSysCursorShapes] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_SIZEALL, SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW};
    // Each shape's cursor is created on first use and kept until SdlClose; shapes out of range are
    // ignored.
    const size_t i = static_cast<size_t>(c);
    if (i >= g_sdl.cursors.size()) return;
    if (!g_sdl.cursors[i]) g_sdl.cursors[i] = SDL_CreateSystemCursor(kIds[i]);
    if (g_sdl.cursors[i]) SDL_SetCursor(g_sdl.cursors[i]);
}

bool SdlPictureCursor(const uint8_t* pixels, int w, int h, int hotX, int hotY) {
    if (!g_sdl.open || w <= 0 || h <= 0) return false;
    // The surface borrows the caller's pixels (BGRA, w * 4 bytes per row) and is freed as soon as
    // SDL has made the cursor from it.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), w, h, 32, w * 4,
                                                        SDL_PIXELFORMAT_BGRA32);
    if (!s) return false;
    SDL_Cursor* c = SDL_CreateColorCursor(s, hotX, hotY);
    SDL_FreeSurface(s);
    if (!c) return false;
    // The new cursor is set before the previous picture cursor is freed, so the one in use is
    // never the one freed.
    SDL_SetCursor(c);
    if (g_sdl.pictureCursor) SDL_FreeCursor(g_sdl.pictureCursor);
    g_sdl.pictureCursor = c;
    return true;
}


int SdlJoystickCount() {
    // Zero when the joystick subsystem failed to start in SdlOpen.
    if (!g_sdl.open || !SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
    const int n = std::min(SDL_NumJoysticks(), kSysJoysticks);
    // Devices are opened on first count and kept open; handles already held are not opened again.
    for (int i = 0; i < n; ++i)
        if (!g_sdl.joysticks[i]) g_sdl.joysticks[i] = SDL_JoystickOpen(i);
    // Clamped at 0 because SDL_NumJoysticks returns a negative value on error.
    g_sdl.joystickCount = std::max(n, 0);
    return g_sdl.joystickCount;
}

bool SdlReadJoystick(int index, SysJoystick* out) {
    if (index < 0 || index >= g_sdl.joystickCount || !g_sdl.joysticks[index]) return false;
    SDL_Joystick* j = g_sdl.joysticks[index];
    if (!SDL_JoystickGetAttached(j)) return false;
    SDL_JoystickUpdate();
    SysJoystick p;
    if (SDL_JoystickNumAxes(j) >= 2) {
        // Axes run from -32768 to 32767 and shift to 0 to 65535, with the centre at 32768.
        p.x = static_cast<uint32_t>(SDL_JoystickGetAxis(j, 0) + 32768);
        p.y = static_cast<uint32_t>(SDL_JoystickGetAxis(j, 1) + 32768);
    }
    if (SDL_JoystickNumHats(j) > 0) {
        // A pad without sticks steers with its hat.
        const uint8_t hat = SDL_JoystickGetHat(j, 0);
        // A pressed hat direction overrides the stick; a centred hat leaves the stick values as
        // read.
        if (hat & SDL_HAT_LEFT) p.x = 0;
        if (hat & SDL_HAT_RIGHT) p.x = 65535;
        if (hat & SDL_HAT_UP) p.y = 0;
        if (hat & SDL_HAT_DOWN) p.y = 65535;
    }
    // At most 32 buttons fit the bit mask.
    const int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    for (int b = 0; b < buttons; ++b)
        if (SDL_JoystickGetButton(j, b)) p.buttons |= 1u << b;
    *out = p;
    return true;
}

// ---- boxes ----------------------------------------------------------------------------------

// A label as the desktop shows it: the access-key marks ('&') go, "&&"
// stays one '&'.
std::string ShownLabel(std::string_view sjis) {
    std::string out;
    for (size_t i = 0; i < sjis.size(); ++i) {
        // A '&' before any other character is dropped, and in '&&' the second one is kept, e.g.
        // '&Save && Exit' shows 'Save & Exit'.
        if (sjis[i] == '&' && i + 1 < sjis.size() && sjis[i + 1] != '&') continue;
        if (sjis[i] == '&') ++i;
        out += sjis[i];
    }
    return SjisToUtf8(out);
}

// Shows a box over the main window; the chosen button's id, or -1 when no
// box could be shown or it was closed.
int ShowSdlBox(uint32_t flags, std::string_view text, std::string_view caption,
               std::span<const SDL_MessageBoxButtonData> buttons) {
    const std::string t = SjisToUtf8(text), c = SjisToUtf8(caption);
    SDL_MessageBoxData box{};
    box.flags = flags;
    // The box is parented to the main window when one exists.
    box.window = Win(0) ? Win(0)->window : nullptr;
    box.title = c.c_str();
    box.message = t.c_str();
    box.numbuttons = static_cast<int>(buttons.size());
    box.buttons = buttons.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
    return chosen;
}

int SdlChoiceBox(std::string_view text, std::string_view caption, std::span<const SysChoice> buttons,
                 int defaultIndex, int escape) {
    // All labels are built before any pointer is taken, because growing the vector could move
    // short strings and change their c_str() pointers.
    std::vector<std::string> labels;
    std::vector<SDL_MessageBoxButtonData> data;
    for (const SysChoice& b : buttons) labels.push_back(ShownLabel(b.label));
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonData d{};
        d.flags = static_cast<int>(i) == defaultIndex ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        if (static_cast<int>(i) == escape) d.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        d.buttonid = static_cast<int>(i);
        d.text = labels[i].c_str();
        data.push_back(d);
    }
    // Always shown with the error icon.
    const int chosen = ShowSdlBox(SDL_MESSAGEBOX_ERROR, text, caption, data);
    // When no box could be shown or it was closed, the escape choice is returned.
    return chosen < 0 ? escape : chosen;
}

SysAnswer SdlMessageBox(std::string_view text, std::string_view caption, SysButtons buttons, SysIcon icon,
                        int defaultButton) {
    // Rows are indexed by SysButtons, and None ends a row.
    static constexpr SysAnswer kSets[4][3] = {
        {SysAnswer::Ok, SysAnswer::None, SysAnswer::None},
        {SysAnswer::Ok, SysAnswer::Cancel, SysAnswer::None},
        {SysAnswer::Yes, SysAnswer::No, SysAnswer::None},
        {SysAnswer::Yes, SysAnswer::No, SysAnswer::Cancel},
    };
    // Indexed by the SysAnswer value, so this order has to match that enum; index 0 belongs to
    // None.
    static constexpr const char* kLabels[] = {"", "OK", "Cancel", "Yes", "No"};
    const SysAnswer* set = kSets[static_cast<int>(buttons)];
    SDL_MessageBoxButtonData data[3];
    int n = 0;
    // defaultButton counts from 1; a value out of range selects the first button.
    const int def = defaultButton >= 1 && defaultButton <= 3 ? defaultButton - 1 : 0;
    for (int i = 0; i < 3 && set[i] != SysAnswer::None; ++i) {
        data[n].flags = 0;
        if (i == def) data[n].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Cancel takes Escape; in a Yes/No box, which has no Cancel, No does.
        if (set[i] == SysAnswer::Cancel || (set[i] == SysAnswer::No && buttons == SysButtons::YesNo))
            data[n].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The button id is the answer's value, so the chosen id casts straight back to a
        // SysAnswer.
        data[n].buttonid = static_cast<int>(set[i]);
        data[n].text = kLabels[static_cast<int>(set[i])];
        ++n;
    }
    uint32_t flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == SysIcon::Exclamation) flags = SDL_MESSAGEBOX_WARNING;
    if (icon == SysIcon::Stop) flags = SDL_MESSAGEBOX_ERROR;
    const int chosen = ShowSdlBox(flags, text, caption, std::span(data, static_cast<size_t>(n)));
    if (chosen < 0) {
        // No box could be shown (or it was closed): the escape answer.
        return buttons == SysButtons::Ok ? SysAnswer::Ok
               : buttons == SysButtons::YesNo ? SysAnswer::No : SysAnswer::Cancel;
    }
    return static_cast<SysAnswer>(chosen);
}


bool SdlSetClipboard(std::string_view sjis) {
    // The Shift-JIS text is converted to UTF-8 for SDL.
    return g_sdl.open && SDL_SetClipboardText(SjisToUtf8(sjis).c_str()) == 0;
}

bool SdlGetClipboard(std::string& sjis) {
    if (!g_sdl.open || !SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (!text) return false;
    // When the conversion gives nothing, the call fails and sjis is left unchanged.
    std::optional<std::string> s = Utf8ToSjis(text);
    SDL_free(text);
    if (!s) return false;
    sjis = std::move(*s);
    return true;
}

void SdlAllowScreenSaver(bool allowed) {
    if (!g_sdl.open) return;
    // SDL keeps the screen saver off by default while video runs; the
    // engine decides instead.
    if (allowed) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
}

// SDL has one text-input state for the program: stopping it detaches the
// input method from every window.
void SdlDetachInputMethod(int) {
    if (g_sdl.open) SDL_StopTextInput();
}

void SdlTextInput(int slot, bool on, const SysRect& caret) {
    if (!g_sdl.open) return;
    if (!on) {
        // Text input is stopped only if this edit field started it; if it was already active
        // before, it stays on.
        if (g_sdl.textInputOn && !g_sdl.textInputWasActive) SDL_StopTextInput();
        g_sdl.textInputOn = false;
        return;
    }
    if (!Win(slot)) return;
    SDL_Rect r{caret.x, caret.y, caret.w, caret.h};
    // The input method's candidate window is placed at the caret.
    SDL_SetTextInputRect(&r);
    // Starting again resets the input method (an open composition would be
    // lost), so a caret that moved only moves the candidate window.
    if (g_sdl.textInputOn) return;
    // Remembers whether text input was already on, so that turning off later can leave it as it
    // was.
    g_sdl.textInputWasActive = SDL_IsTextInputActive() == SDL_TRUE;
    g_sdl.textInputOn = true;
    SDL_StartTextInput();
}

}  // namespace

// Builds the table fresh on each call; entries not set here keep SysOps' defaults.
SysOps SdlSysOps() {
    SysOps o;
    o.name = "sdl";
    o.speech = &kDesktopSpeechOps;
    o.gpu = &kSdlGpuOps;
    o.open = SdlOpen;
    o.close = SdlClose;
    // Wrapped so the device opens at the default 44100 Hz rate.
    o.openAudio = [] { return SdlAudioAttach(); };
    o.closeAudio = SdlAudioDetach;
    o.soundDevices = SdlSoundDevices;

    SysWindowOps& w = o.windows;
    w.pumpMessages = SdlPump;
    w.setEventHandler = SdlSetHandler;
    w.postQuit = SdlPostQuit;
    w.mainWindowActive = SdlMainActive;
    w.createWindow = SdlCreateWindow;
    w.destroyWindow = SdlDestroyWindow;
    w.windowInfo = SdlWindowInfo;
    w.setWindowTitle = SdlSetTitle;
    w.setWindowStyle = SdlSetStyle;
    w.showWindow = SdlShow;
    w.moveWindow = SdlMove;
    w.setClientSize = SdlSetClientSize;
    w.setZOrder = SdlZOrder;
    w.raiseWindow = SdlRaise;
    w.flashWindow = SdlFlash;
    w.frameExtents = SdlFrameExtents;
    w.enterFullscreen = SdlEnterFullscreen;
    w.leaveFullscreen = SdlLeaveFullscreen;
    w.blit = SdlBlit;
    w.clearWindow = SdlClear;
    w.readWindowPixels = SdlReadPixels;
    w.desktopSize = SdlDesktop;
    w.monitors = SdlMonitors;
    w.displayModes = SdlDisplayModes;
    w.allowScreenSaver = SdlAllowScreenSaver;
    // The preview comes from the X11 helper, not from SDL.
    w.showPreview = X11ShowPreview;

    SysInputOps& in = o.input;
    in.keyboardState = SdlKeyboard;
    in.resetKeyboard = SdlResetKeyboard;
    in.cursorPos = SdlCursor;
    in.setCursorPos = SdlSetCursorPos;
    in.showCursor = SdlShowCursor;
    in.setCursorShape = SdlCursorShape;
    in.setPictureCursor = SdlPictureCursor;
    // Tray events reach the same handler through Emit.
    o.menus.setTrayIcon = [](const SysTrayIcon* icon) { return SniSetTrayIcon(icon, Emit); };
    in.joystickCount = SdlJoystickCount;
    in.readJoystick = SdlReadJoystick;
    in.detachInputMethod = SdlDetachInputMethod;
    in.textInput = SdlTextInput;

    o.dialogs.messageBox = SdlMessageBox;
    o.dialogs.choiceBox = SdlChoiceBox;
    o.clipboard = {SdlSetClipboard, SdlGetClipboard};
    // Clock, processes, folders and glyphs are the shared POSIX and
    // fontconfig services (the defaults); menus, shaped windows and window
    // dragging have no SDL form, and the input dialog is the engine's own
    // (fed by the text-input events above).
    return o;
}

}  // namespace nv
