// The options and information dialogs, opened from the main window.
#include <memory>

#include <QCheckBox>
#include <QLabel>

#include "shell/app_paths.h"
#include "shell/profile_file.h"
#include "ui/inf.h"
#include "ui/main.h"
#include "ui/modal.h"
#include "ui/opt.h"
#include "ui/version_line.h"

void TF_main::Button2Click() {
    const auto dialog = std::make_unique<TF_opt>(this);
    const pagrove::ProfileFile ini(pagrove::settingsFilePath());
    const QString option = QStringLiteral("OPTION");
    dialog->CheckBox2->setChecked(ini.readBool(option, QStringLiteral("LogOutput"), false));
    dialog->CheckBox3->setChecked(ini.readBool(option, QStringLiteral("AppStyle"), false));
    dialog->CheckBox4->setChecked(ini.readBool(option, QStringLiteral("StartUp"), false));
    dialog->bStartUp = dialog->CheckBox4->isChecked();
    pagrove::runModal(*dialog);
}

void TF_main::Button3Click() {
    const auto dialog = std::make_unique<TF_inf>(this);
    dialog->Label2->setText(pagrove::versionLine(pagrove::buildVersion()));
    dialog->Label2->adjustSize();
    pagrove::runModal(*dialog);
}
