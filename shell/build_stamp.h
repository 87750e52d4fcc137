#pragma once

namespace pagrove {

// The stamp of the build the core library comes from: the version and a token of the build
// folder. The window module carries the stamp of its own build (see shell/window_module.h);
// the executable runs it only when the two are the same, since both link this library and a
// module of another build would call into it with other types and functions.
const char* coreBuildStamp();

}  // namespace pagrove
