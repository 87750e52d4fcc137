#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QPushButton;

namespace pagrove {

// The three options as the settings file keeps them (OPTION/LogOutput, AppStyle, StartUp).
struct OptionValues {
    bool logToFile = false;
    bool trayMode = false;
    bool startAtSignIn = false;
};

// The options dialog: log file, tray mode and start at sign-in. It opens with the stored
// values; its save button announces the new ones, registers or unregisters the start at
// sign-in, writes them to the settings file and closes the dialog.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(const OptionValues& stored, QWidget* parent = nullptr);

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
    QCheckBox* m_logBox = nullptr;
    QCheckBox* m_trayBox = nullptr;
    QCheckBox* m_startUpBox = nullptr;
    QFrame* m_line = nullptr;
    QPushButton* m_saveButton = nullptr;
};

}  // namespace pagrove
