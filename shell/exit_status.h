#pragma once

namespace pagrove {

// Exit status of an unattended run ("-auto").
constexpr int kExitAllSaved = 0;         // every enabled slot and every image saved
constexpr int kExitRunEnded = 1;         // an error ended the run
constexpr int kExitSomethingFailed = 2;  // the run finished, but a stage refused or failed

}  // namespace pagrove
