#include "engine/stage_host.h"

namespace pagrove {

StageHost::~StageHost() = default;

}  // namespace pagrove
