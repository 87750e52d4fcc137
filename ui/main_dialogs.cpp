// The options and information dialogs, opened from the main window.
#include <memory>

#include <QCheckBox>
#include <QLabel>

#include "shell/app_paths.h"
#include "shell/settings.h"
#include "ui/inf.h"
#include "ui/main.h"
#include "ui/modal.h"
#include "ui/opt.h"
#include "ui/version_line.h"

// The dialog is filled from a fresh read of the settings file at each click, so it shows the saved
// options rather than the window's running flags.
void TF_main::Button2Click() {
    const auto dialog = std::make_unique<TF_opt>(this);
    const pagrove::Settings settings = pagrove::readSettings(pagrove::settingsFilePath()).values;
    dialog->CheckBox2->setChecked(settings.logOutput);
    dialog->CheckBox3->setChecked(settings.appStyle);
    dialog->CheckBox4->setChecked(settings.startUp);
    // Taken after the box is set, so bStartUp holds the state the dialog opened with.
    dialog->bStartUp = dialog->CheckBox4->isChecked();
    pagrove::runModal(*dialog);
}

void TF_main::Button3Click() {
    const auto dialog = std::make_unique<TF_inf>(this);
    dialog->Label2->setText(pagrove::versionLine(pagrove::buildVersion()));
    // Must follow setText(), since the label is sized to the text it holds.
    dialog->Label2->adjustSize();
    pagrove::runModal(*dialog);
}
