#pragma once

namespace pagrove {

// Which front end a start gets; decided once, from "-auto" and the environment, before any
// library of the window layer is loaded.
enum class FrontEnd {
    Refused,  // no display and no "-auto": nothing could be shown
    Console,  // "-auto" without a display: the batch on QtCore alone (shell/headless_run.h)
    Window,   // the window layer (shell/window_module.h)
};

struct FrontEndChoice {
    FrontEnd frontEnd;
    // The Qt platforms to try, for QT_QPA_PLATFORM; null: leave it as it is. An unattended run
    // falls back to the offscreen platform when the display cannot be opened.
    const char* platforms = nullptr;
};

// platformChosen: QT_QPA_PLATFORM is set; x11Display, waylandDisplay: DISPLAY, WAYLAND_DISPLAY
// are set (not empty).
FrontEndChoice chooseFrontEnd(bool unattended, bool platformChosen, bool x11Display, bool waylandDisplay);

}  // namespace pagrove
