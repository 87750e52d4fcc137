/*
 * Holds just the defaulted destructors of the two host types.
 */
#include "engine/run_host.h"

namespace pagrove {

StageHost::~StageHost() = default;
RunHost::~RunHost() = default;

}  // namespace pagrove
