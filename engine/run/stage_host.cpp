#include "engine/run/stage_host.h"

namespace pagrove {

StageHost::~StageHost() = default;

void StageHost::stageProgress(int /*done*/, int /*total*/) {}

}  // namespace pagrove
