#pragma once

#include <functional>

class QDialog;

namespace pagrove {

// Every modal dialog of the program is run through here, so tests can drive a dialog
// without entering its modal loop.
using DialogRunner = std::function<void(QDialog&)>;

// Replaces QDialog::exec() by the runner (nullptr restores it). Returns the previous runner.
DialogRunner setDialogRunner(DialogRunner runner);

// Shows the dialog modally and returns once it has closed.
void runModal(QDialog& dialog);

}  // namespace pagrove
