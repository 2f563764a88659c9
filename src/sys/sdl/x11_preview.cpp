/*
 * Shows a picture inside a foreign X window given by its id. X11ShowPreview opens its own display
 * connection, creates a child window filling the parent, and converts the caller's 32-bit pixels
 * into the child's visual with MakeImage. It then blocks, repainting on exposure, until the child
 * is destroyed, for instance together with its parent. Meanwhile RecordXError keeps X errors in
 * g_xError instead of letting them end the program, and the earlier handler is restored before
 * returning. Built without X11, the function only returns false.
 */
#include "sys/sdl/x11_preview.h"

#ifdef NV_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#endif

namespace nv {

#ifdef NV_HAVE_X11

namespace {

// The window id comes from the command line: a wrong one must end in a
// refusal, not in Xlib's default handler ending the program.
int g_xError = 0;
// Keeps just the last error code; Xlib ignores the return value.
int RecordXError(Display*, XErrorEvent* e) {
    g_xError = e->error_code;
    return 0;
}

// Position and width of a colour mask's bits.
void MaskBits(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    // A zero mask leaves shift and bits at 0, so Channel then yields 0 for that colour. 0x00FF0000
    // gives shift 16 and 8 bits; 0xF800 gives shift 11 and 5 bits.
    if (mask == 0) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

unsigned long Channel(uint8_t v, int shift, int bits) {
    if (bits <= 0) return 0;
    // Fits an 8-bit value to the field width: 0xFF in 5 bits is 0x1F, and in 10 bits it is 0x3FC.
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(v) << (bits - 8) : v >> (8 - bits);
    return scaled << shift;
}

// The picture in the window's own pixel format.
XImage* MakeImage(Display* d, const XWindowAttributes& a, const uint8_t* pixels, int w, int h, int stride) {
    if (w <= 0 || h <= 0 || !pixels || a.visual == nullptr) return nullptr;
    // Row padding 32 with bytes_per_line 0 lets Xlib work out the row length; the zeroed buffer is
    // allocated afterwards from that length, and XDestroyImage frees it with the image.
    XImage* img = XCreateImage(d, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!img) return nullptr;
    img->data = static_cast<char*>(std::calloc(static_cast<size_t>(img->bytes_per_line), static_cast<size_t>(h)));
    if (!img->data) {
        XDestroyImage(img);
        return nullptr;
    }
    int rs, rb, gs, gb, bs, bb;
    MaskBits(a.visual->red_mask, &rs, &rb);
    MaskBits(a.visual->green_mask, &gs, &gb);
    MaskBits(a.visual->blue_mask, &bs, &bb);
    for (int y = 0; y < h; ++y) {
        // Input rows lie stride bytes apart, each pixel stored as B, G, R and a fourth byte that
        // is ignored.
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = row + 4 * static_cast<size_t>(x);
            XPutPixel(img, x, y, Channel(p[2], rs, rb) | Channel(p[1], gs, gb) | Channel(p[0], bs, bb));
        }
    }
    return img;
}

}  // namespace

bool X11ShowPreview(uint64_t parent, const uint8_t* pixels, int w, int h, int stride) {
    // A separate connection, independent of any other display use in the program.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    g_xError = 0;
    // Installed before the foreign id is touched, so a wrong id gives a refusal.
    XErrorHandler previous = XSetErrorHandler(RecordXError);
    const Window host = static_cast<Window>(parent);
    XWindowAttributes pa{};
    // A zero id is refused outright.
    bool ok = parent != 0 && XGetWindowAttributes(d, host, &pa) != 0 && g_xError == 0;
    Window child = 0;
    if (ok) {
        // Sized to the parent, at least 1 x 1, since X rejects a zero size.
        child = XCreateSimpleWindow(d, host, 0, 0, static_cast<unsigned>(std::max(pa.width, 1)),
                                    static_cast<unsigned>(std::max(pa.height, 1)), 0, 0, 0);
        XSelectInput(d, child, ExposureMask | StructureNotifyMask);
        XMapWindow(d, child);
        // Waits for the server, so errors from creating or mapping the child are recorded before
        // ok is checked.
        XSync(d, False);
        ok = g_xError == 0;
    }
    if (ok) {
        XWindowAttributes ca{};
        // The child's own attributes give the visual and depth the image must match.
        XGetWindowAttributes(d, child, &ca);
        XImage* img = MakeImage(d, ca, pixels, w, h, stride);
        GC gc = XCreateGC(d, child, 0, nullptr);
        // The plain message loop: paint on exposure, end with the window.
        for (;;) {
            XEvent ev;
            XNextEvent(d, &ev);
            // Count 0 marks the last exposure of a batch, so a batch repaints once; without an
            // image the loop still waits for the window's end.
            if (ev.type == Expose && ev.xexpose.count == 0 && img) {
                XPutImage(d, child, gc, img, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
                XFlush(d);
            } else if (ev.type == DestroyNotify && ev.xdestroywindow.window == child) {
                break;
            }
        }
        XFreeGC(d, gc);
        if (img) XDestroyImage(img);
    }
    // Errors from the cleanup still reach RecordXError before the earlier handler returns.
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    // True only when the child existed and was later destroyed.
    return ok;
}

#else

// Without X11 support no preview can be shown.
bool X11ShowPreview(uint64_t, const uint8_t*, int, int, int) { return false; }

#endif

}  // namespace nv
