#pragma once

// The window layer is a module of its own (libpagrove_window.so, made from ui/) that the
// executable loads only when a window is needed, so that a run without a display never maps
// the GUI libraries. It lies beside the core library (libpagrove_core.so: engine and shell),
// which the executable and the module both link, so the process has one copy of them.

// The module's entry: runs the program with its window; argc and argv as main() got them (the
// toolkit takes its own options out), unattended for "-auto". Returns the exit status; no
// exception passes out. The shell sets up what every run needs (Pagrove's own files, the
// interrupt cleanup) before it calls the entry.
extern "C" int pagrove_window_main(int* argc, char** argv, bool unattended);

// The stamp of the build the module comes from (see shell/build_stamp.h).
extern "C" const char pagrove_window_build_stamp[];

namespace pagrove {

// Loads the module beside the core library, checks that it comes from the same build and runs
// its entry. Fails with pagrove::Error when it cannot be loaded or is of another build.
int runWindowModule(int& argc, char** argv, bool unattended);

}  // namespace pagrove
