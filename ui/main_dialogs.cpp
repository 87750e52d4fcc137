// The options and information dialogs, opened from the main window.
#include "ui/main.h"

void TF_main::Button2Click() {}

void TF_main::Button3Click() {}
