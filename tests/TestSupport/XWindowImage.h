#pragma once
// What the X server shows of a program's window, read through Xlib from the test's own connection
// (kept out of the test units, whose names Xlib's macros would clash with).
#include <cstdint>
#include <string>
#include <vector>

namespace xwindow {

struct Image {
    // The window's place on the screen (its client area's top-left corner) and the size of the
    // part of it on the screen.
    int x = 0, y = 0, width = 0, height = 0;
    // 0xAABBGGRR with opaque alpha, rows top first, as the harness's frames.
    std::vector<uint32_t> pixels;
};

// The largest mapped top-level window named title on the display, as the server shows it;
// width 0 when there is none.
Image Read(const std::string& display, const std::string& title);

}  // namespace xwindow
