// Loading the main window from Pagrove.ini and saving it back at close.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/http_client.h"
#include "shell/app_paths.h"
#include "shell/settings.h"
#include "ui/main.h"

void TF_main::loadSettings() {
    const pagrove::LoadedSettings loaded = pagrove::readSettings(pagrove::settingsFilePath());
    // A notice does not stop the load; the values that came with it are still applied.
    if (!loaded.notice.isEmpty()) showMessage(pagrove::MessageKind::Warning, loaded.notice);
    const pagrove::Settings& settings = loaded.values;
    setOuterSize(settings.width, settings.height);
    Memo1->setVisible(settings.logShown);
    Button1->setText(settings.logButtonCaption);

    // Slots are numbered from 1 and the array from 0, so slot 1 reads downloadSlots[0].
    // CheckBoxClick runs just for boxes whose state differs from the file, after the new state is
    // set.
    for (int num = 1; num <= kSlotCount; ++num) {
        QCheckBox* box = mainSwitch(num);
        const bool on = settings.downloadSlots[num - 1].enabled;
        if (box->isChecked() != on) {
            box->setChecked(on);
            CheckBoxClick(box);
        }
    }
    // A second pass, so the stored texts and image switches go in after the last CheckBoxClick
    // call.
    for (int num = 1; num <= kSlotCount; ++num) {
        const pagrove::SlotSettings& slot = settings.downloadSlots[num - 1];
        urlField(num)->setText(slot.url);
        saveFolderField(num)->setText(slot.saveFolder);
        fileNameField(num)->setText(slot.fileName);
        imageSwitch(num)->setChecked(slot.getImage);
    }
    bLogOutput = settings.logOutput;
    bAppStyle = settings.appStyle;
    IdHTTP1->setStallTimeout(settings.stallTimeout);
    IdHTTP1->setHttpsEnabled(settings.httpsEnabled);
}

void TF_main::saveSettings() {
    // An unattended run leaves the file as it was, however the window comes to close.
    if (m_unattendedRun) return;
    // Starts from the defaults and takes in the size, the log state and the slots. The option
    // flags are not copied from the window; SettingsWriter::Close tells writeSettings which caller
    // this is.
    pagrove::Settings settings;
    const QSize outer = outerSize();
    settings.height = outer.height();
    settings.width = outer.width();
    // isHidden() asks about the log itself. isVisible() would also be false while the whole window
    // is hidden, and the log would then be saved as closed.
    settings.logShown = !Memo1->isHidden();
    settings.logButtonCaption = Button1->text();
    for (int num = 1; num <= kSlotCount; ++num) {
        pagrove::SlotSettings& slot = settings.downloadSlots[num - 1];
        slot.enabled = mainSwitch(num)->isChecked();
        slot.url = urlField(num)->text();
        slot.saveFolder = saveFolderField(num)->text();
        slot.fileName = fileNameField(num)->text();
        slot.getImage = imageSwitch(num)->isChecked();
    }
    const QString notice = pagrove::writeSettings(pagrove::settingsFilePath(), settings, pagrove::SettingsWriter::Close);
    if (!notice.isEmpty()) showMessage(pagrove::MessageKind::Warning, notice);
}
