/*
 * Hands out the build stamp compiled into this library as a string constant.
 */
#include "shell/build_stamp.h"

#include "build_stamp_value.h"

namespace pagrove {

const char* coreBuildStamp() { return PAGROVE_BUILD_STAMP; }

}  // namespace pagrove
