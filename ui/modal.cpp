/*
 * Runs a dialog through the stored runner if one is set, otherwise through its own exec();
 * setDialogRunner returns the old runner so a caller can put it back.
 */
#include "ui/modal.h"

#include <QDialog>

namespace pagrove {

namespace {

DialogRunner& currentRunner() {
    static DialogRunner runner;
    return runner;
}

}  // namespace

DialogRunner setDialogRunner(DialogRunner runner) {
    DialogRunner previous = std::move(currentRunner());
    currentRunner() = std::move(runner);
    return previous;
}

void runModal(QDialog& dialog) {
    if (const DialogRunner& runner = currentRunner()) {
        runner(dialog);
        return;
    }
    dialog.exec();
}

}  // namespace pagrove
