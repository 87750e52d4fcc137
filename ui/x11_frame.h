#pragma once

#include <optional>

#include <QMargins>
#include <QSize>

class QWidget;

namespace pagrove {

// The frame the window manager announced for a top-level window (_NET_FRAME_EXTENTS), read
// from the X server on each call. Qt keeps its own copy of the frame only from the window's
// last configure event, which may have come before the frame. Nothing off X11, for a window
// not created yet, or before the window manager has set it.
std::optional<QMargins> announcedFrame(const QWidget* window);

// Fixes a top-level window's client area at exactly this many device pixels. Qt sizes a
// window in scaled pixels and asks the window manager for resize steps of the scaled
// pixel (2 device pixels at scale 1.5 and 2), so a client area that the frame makes odd is
// out of reach through Qt; the size hints and the size are set on the X window itself. Does
// nothing off X11.
void fixDeviceClientSize(const QWidget* window, QSize deviceSize);

}  // namespace pagrove
