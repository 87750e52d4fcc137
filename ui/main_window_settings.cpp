// Loading the main window from Pagrove.ini and saving it back at close.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "shell/app_paths.h"
#include "shell/profile_file.h"
#include "ui/main_window.h"

namespace pagrove {

namespace {

QString slotSection(int num) { return QStringLiteral("%1").arg(num, 2, 10, QLatin1Char('0')); }

const QString kMain = QStringLiteral("MAIN");
const QString kOnOff = QStringLiteral("OnOff");
const QString kOption = QStringLiteral("OPTION");

}  // namespace

void MainWindow::loadSettings() {
    const ProfileFile ini(settingsFilePath());
    const int height = ini.readInteger(kMain, QStringLiteral("height"), 600);
    const int width = ini.readInteger(kMain, QStringLiteral("width"), 600);
    setOuterSize(width, height);
    m_log->setVisible(ini.readBool(kMain, QStringLiteral("memo"), true));
    m_detailsButton->setText(ini.readString(kMain, QStringLiteral("label"), QStringLiteral("↑隠す↑")));

    for (int index = 0; index < kSlotCount; ++index) {
        QCheckBox* box = m_rows[index].mainSwitch;
        const bool on = ini.readBool(kOnOff, slotSection(index + 1), false);
        if (box->isChecked() != on) {
            box->setChecked(on);
            applyRowState(index);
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
    m_logToFile = ini.readBool(kOption, QStringLiteral("LogOutput"), false);
    m_trayMode = ini.readBool(kOption, QStringLiteral("AppStyle"), false);
}

void MainWindow::saveSettings() {
    ProfileFile ini(settingsFilePath());
    const QSize outer = outerSize();
    ini.writeInteger(kMain, QStringLiteral("height"), outer.height());
    ini.writeInteger(kMain, QStringLiteral("width"), outer.width());
    ini.writeBool(kMain, QStringLiteral("memo"), !m_log->isHidden());
    ini.writeString(kMain, QStringLiteral("label"), m_detailsButton->text());
    for (int num = 1; num <= kSlotCount; ++num) ini.writeBool(kOnOff, slotSection(num), mainSwitch(num)->isChecked());
    for (int num = 1; num <= kSlotCount; ++num) {
        const QString section = slotSection(num);
        ini.writeString(section, QStringLiteral("URL"), urlField(num)->text());
        ini.writeString(section, QStringLiteral("SavePath"), saveFolderField(num)->text());
        ini.writeString(section, QStringLiteral("FileName"), fileNameField(num)->text());
        ini.writeBool(section, QStringLiteral("GetImage"), imageSwitch(num)->isChecked());
    }
}

}  // namespace pagrove
