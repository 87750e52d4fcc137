#pragma once

// The one place that says where each setting lives in Pagrove.ini: section, key and writer,
// in the order in which a new file receives them. A new key is one line here and one field in
// Settings.

#include "shell/settings.h"

namespace pagrove {

inline QString slotSectionName(int index) { return QStringLiteral("%1").arg(index + 1, 2, 10, QLatin1Char('0')); }

// Calls visit(section, key, field, writer) for every setting; SettingsT is Settings or const Settings.
template <class SettingsT, class Visit>
void forEachSetting(SettingsT& s, Visit&& visit) {
    const QString main = QStringLiteral("MAIN");
    visit(main, QStringLiteral("height"), s.height, SettingsWriter::Close);
    visit(main, QStringLiteral("width"), s.width, SettingsWriter::Close);
    visit(main, QStringLiteral("memo"), s.logShown, SettingsWriter::Close);
    visit(main, QStringLiteral("label"), s.logButtonCaption, SettingsWriter::Close);

    const QString onOff = QStringLiteral("OnOff");
    for (int i = 0; i < Settings::kSlotCount; ++i)
        visit(onOff, slotSectionName(i), s.downloadSlots[i].enabled, SettingsWriter::Close);

    for (int i = 0; i < Settings::kSlotCount; ++i) {
        const QString slot = slotSectionName(i);
        visit(slot, QStringLiteral("URL"), s.downloadSlots[i].url, SettingsWriter::Close);
        visit(slot, QStringLiteral("SavePath"), s.downloadSlots[i].saveFolder, SettingsWriter::Close);
        visit(slot, QStringLiteral("FileName"), s.downloadSlots[i].fileName, SettingsWriter::Close);
        visit(slot, QStringLiteral("GetImage"), s.downloadSlots[i].withImages, SettingsWriter::Close);
    }

    const QString option = QStringLiteral("OPTION");
    visit(option, QStringLiteral("LogOutput"), s.options.logToFile, SettingsWriter::OptionsDialog);
    visit(option, QStringLiteral("AppStyle"), s.options.trayMode, SettingsWriter::OptionsDialog);
    visit(option, QStringLiteral("StartUp"), s.options.startAtSignIn, SettingsWriter::OptionsDialog);
    visit(option, QStringLiteral("https"), s.options.https, SettingsWriter::OptionsDialog);
    visit(option, QStringLiteral("offline"), s.options.offlineImages, SettingsWriter::OptionsDialog);
    visit(option, QStringLiteral("timeout"), s.stallTimeout, SettingsWriter::Nobody);
    visit(option, QStringLiteral("connections"), s.connections, SettingsWriter::Nobody);
}

}  // namespace pagrove
