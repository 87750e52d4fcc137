#include "shell/front_end.h"

namespace pagrove {

FrontEndChoice chooseFrontEnd(bool unattended, bool platformChosen, bool x11Display, bool waylandDisplay) {
    if (platformChosen) return {FrontEnd::Window};
    if (!x11Display && !waylandDisplay) return {unattended ? FrontEnd::Console : FrontEnd::Refused};
    if (!unattended) return {FrontEnd::Window};
    // A display that cannot be opened must not stop an unattended run.
    return {FrontEnd::Window, waylandDisplay ? "wayland;xcb;offscreen" : "xcb;offscreen"};
}

}  // namespace pagrove
