#pragma once

// The window layer is a module of its own (libpagrove_window.so, made from ui/) that the
// executable loads only when a window is needed, so that a run without a display never maps
// the GUI libraries.

// The module's entry: runs the program with its window; argc and argv as main() got them (the
// toolkit takes its own options out), unattended for "-auto". Returns the exit status; no
// exception passes out.
extern "C" int pagrove_window_main(int* argc, char** argv, bool unattended);

#include <QString>

namespace pagrove {

// Where the module would be loaded from: the installed layout beside the executable first,
// then where the build put it. Empty when it is in neither.
QString windowModulePath();

// Loads the module and runs its entry. Looks in the installed layout beside the executable
// first, then where the build put it. Fails with pagrove::Error when it cannot be loaded.
int runWindowModule(int& argc, char** argv, bool unattended);

}  // namespace pagrove
