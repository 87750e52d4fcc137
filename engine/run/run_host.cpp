#include "engine/run/run_host.h"

namespace pagrove {

RunHost::~RunHost() = default;

}  // namespace pagrove
