#include "tests/TestSupport/XWindowImage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace xwindow {
namespace {

// A window going away between the look-up and the read is not the test program's end.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

int Shift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

// Breadth first: the window manager's frames hold the program's window one level down.
Window Find(Display* d, Window root, const std::string& title, XWindowAttributes* found)
{
    std::vector<Window> queue{root};
    Window best = 0;
    long bestArea = 0;
    for (size_t i = 0; i < queue.size(); ++i) {
        Window parent = 0, rootOut = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, queue[i], &rootOut, &parent, &children, &count)) continue;
        for (unsigned int k = 0; k < count; ++k) {
            queue.push_back(children[k]);
            char* name = nullptr;
            XWindowAttributes a;
            if (!XFetchName(d, children[k], &name)) continue;
            const bool named = name && title == name;
            XFree(name);
            if (!named || !XGetWindowAttributes(d, children[k], &a) || a.map_state != IsViewable) continue;
            if (long(a.width) * a.height > bestArea) {
                best = children[k];
                bestArea = long(a.width) * a.height;
                *found = a;
            }
        }
        if (children) XFree(children);
    }
    return best;
}

}  // namespace

Image Read(const std::string& display, const std::string& title)
{
    Image image;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return image;
    XSync(d, False);
    // Set before the tree walk too: a window closed while the walk lists it raised BadWindow under
    // Xlib's own handler, which ends the process.
    XErrorHandler previous = XSetErrorHandler(IgnoreError);
    XWindowAttributes a{};
    const Window w = Find(d, DefaultRootWindow(d), title, &a);
    Window child = 0;
    if (w && XTranslateCoordinates(d, w, a.root, 0, 0, &image.x, &image.y, &child)) {
        // The server has only the part on the screen: a window partly off it reads as that part.
        const int left = std::max(0, -image.x), top = std::max(0, -image.y);
        const int width = std::min(a.width, WidthOfScreen(a.screen) - image.x) - left;
        const int height = std::min(a.height, HeightOfScreen(a.screen) - image.y) - top;
        XImage* x = width > 0 && height > 0
                        ? XGetImage(d, w, left, top, unsigned(width), unsigned(height), AllPlanes, ZPixmap)
                        : nullptr;
        if (x) {
            image.width = width;
            image.height = height;
            image.pixels.resize(size_t(width) * size_t(height));
            const int rs = Shift(x->red_mask), gs = Shift(x->green_mask), bs = Shift(x->blue_mask);
            for (int row = 0; row < height; ++row)
                for (int col = 0; col < width; ++col) {
                    const unsigned long p = XGetPixel(x, col, row);
                    const uint32_t r = uint32_t((p & x->red_mask) >> rs), g = uint32_t((p & x->green_mask) >> gs),
                                   b = uint32_t((p & x->blue_mask) >> bs);
                    image.pixels[size_t(row) * size_t(width) + size_t(col)] = 0xFF000000u | b << 16 | g << 8 | r;
                }
            XDestroyImage(x);
        }
    }
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return image;
}

}  // namespace xwindow
