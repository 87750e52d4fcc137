/*
 * Holds the empty defaults of the progress calls; the destructor, defined out of line, gives the
 * vtable its place.
 */
#include "engine/run/run_host.h"

namespace pagrove {

RunHost::~RunHost() = default;

void RunHost::runStarted() {}
void RunHost::stageStarted(const QString& /*label*/) {}
void RunHost::overallRange(int /*stages*/) {}
void RunHost::overallDone(int /*stages*/) {}
void RunHost::transferRange(int /*maximum*/) {}
void RunHost::transferDone(int /*value*/) {}
void RunHost::runEnded() {}

}  // namespace pagrove
