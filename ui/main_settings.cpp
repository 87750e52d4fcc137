// Loading the main window from Pagrove.ini and saving it back at close.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "engine/http_client.h"
#include "shell/app_paths.h"
#include "shell/profile_file.h"
#include "ui/main.h"

namespace {

QString slotSection(int num) { return QStringLiteral("%1").arg(num, 2, 10, QLatin1Char('0')); }

const QString kMain = QStringLiteral("MAIN");
const QString kOnOff = QStringLiteral("OnOff");
const QString kOption = QStringLiteral("OPTION");

}  // namespace

void TF_main::loadSettings() {
    const pagrove::ProfileFile ini(pagrove::settingsFilePath());
    const int height = ini.readInteger(kMain, QStringLiteral("height"), 600);
    const int width = ini.readInteger(kMain, QStringLiteral("width"), 600);
    setOuterSize(width, height);
    Memo1->setVisible(ini.readBool(kMain, QStringLiteral("memo"), true));
    Button1->setText(ini.readString(kMain, QStringLiteral("label"), QStringLiteral("↑隠す↑")));

    for (int num = 1; num <= kSlotCount; ++num) {
        QCheckBox* box = mainSwitch(num);
        const bool on = ini.readBool(kOnOff, slotSection(num), false);
        if (box->isChecked() != on) {
            box->setChecked(on);
            CheckBoxClick(box);
        }
    }
    for (int num = 1; num <= kSlotCount; ++num) {
        const QString section = slotSection(num);
        urlField(num)->setText(ini.readString(section, QStringLiteral("URL"), QString()));
        saveFolderField(num)->setText(ini.readString(section, QStringLiteral("SavePath"), QString()));
        fileNameField(num)->setText(
            ini.readString(section, QStringLiteral("FileName"), QStringLiteral("index%1.html").arg(section)));
        imageSwitch(num)->setChecked(ini.readBool(section, QStringLiteral("GetImage"), false));
    }
    bLogOutput = ini.readBool(kOption, QStringLiteral("LogOutput"), false);
    bAppStyle = ini.readBool(kOption, QStringLiteral("AppStyle"), false);
    IdHTTP1->setHttpsEnabled(ini.readBool(kOption, QStringLiteral("https"), false));
}

void TF_main::saveSettings() {
    pagrove::ProfileFile ini(pagrove::settingsFilePath());
    const QSize outer = outerSize();
    ini.writeInteger(kMain, QStringLiteral("height"), outer.height());
    ini.writeInteger(kMain, QStringLiteral("width"), outer.width());
    ini.writeBool(kMain, QStringLiteral("memo"), !Memo1->isHidden());
    ini.writeString(kMain, QStringLiteral("label"), Button1->text());
    for (int num = 1; num <= kSlotCount; ++num)
        ini.writeBool(kOnOff, slotSection(num), mainSwitch(num)->isChecked());
    for (int num = 1; num <= kSlotCount; ++num) {
        const QString section = slotSection(num);
        ini.writeString(section, QStringLiteral("URL"), urlField(num)->text());
        ini.writeString(section, QStringLiteral("SavePath"), saveFolderField(num)->text());
        ini.writeString(section, QStringLiteral("FileName"), fileNameField(num)->text());
        ini.writeBool(section, QStringLiteral("GetImage"), imageSwitch(num)->isChecked());
    }
}
