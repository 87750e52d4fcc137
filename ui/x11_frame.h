#pragma once

#include <optional>

#include <QMargins>

class QWidget;

namespace pagrove {

// The frame the window manager announced for a top-level window (_NET_FRAME_EXTENTS), read
// from the X server on each call. Qt keeps its own copy of the frame only from the window's
// last configure event, which may have come before the frame. Nothing off X11, for a window
// not created yet, or before the window manager has set it.
std::optional<QMargins> announcedFrame(const QWidget* window);

}  // namespace pagrove
