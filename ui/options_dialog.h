#pragma once

#include <QDialog>

#include "shell/settings.h"

class QCheckBox;
class QFrame;
class QPushButton;

namespace pagrove {

// The options dialog: log file, tray mode, start at sign-in, https and pages kept for
// offline viewing. It opens with the stored
// values; its save button announces the new ones, registers or unregisters the start at
// sign-in, writes them to the settings file and closes the dialog.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // What the save's warning says when tray mode is ticked on a desktop without a tray.
    static const QString kNoTrayWarning;

    explicit OptionsDialog(const OptionValues& stored, QWidget* parent = nullptr);

    // Whether this desktop has a tray (by default, yes): the warning for tray mode says what
    // a close will really do.
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    const OptionValues& storedValues() const { return m_stored; }
    // What the boxes show now.
    OptionValues values() const;

signals:
    // The save has begun: the running program takes these values at once, also when
    // writing them fails afterwards.
    void optionsApplied(const pagrove::OptionValues& values);

private:
    void save();

    OptionValues m_stored;
    bool m_trayAvailable = true;
    QCheckBox* m_logBox = nullptr;
    QCheckBox* m_trayBox = nullptr;
    QCheckBox* m_startAtSignInBox = nullptr;
    QCheckBox* m_httpsBox = nullptr;
    QCheckBox* m_offlineBox = nullptr;
    QFrame* m_line = nullptr;
    QPushButton* m_saveButton = nullptr;
};

}  // namespace pagrove
