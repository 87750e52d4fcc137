#pragma once

#include <atomic>

namespace pagrove {

// Raised where a run stops because it was asked to (the window closing during a run).
// Deliberately no std::exception: the stages catch those to log a failed image or page and
// go on, while this must end the whole run.
class RunCancelled {};

// Set from any thread to ask a run to stop at its next safe point; read by the run's thread.
using CancelFlag = std::atomic<bool>;

}  // namespace pagrove
